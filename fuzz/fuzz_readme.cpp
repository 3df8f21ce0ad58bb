// Fuzzes the readme rewrite against a plain unit-by-unit reading of the line
// rules: whatever the saved copy holds, the new readme must be exactly that,
// or, for a copy the rules cannot edit, the rewrite fails and writes nothing,
// and a readme patched already is left as it is.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "memory_file_system.h"
#include "patch_description.h"
#include "readme_rewrite.h"

namespace {

void Require(bool condition) {
    if (!condition) std::abort();
}

// A readme as code units: bytes for 8-bit text, 16-bit units after the
// byte-order mark for UTF-16.
struct Units {
    enum { EightBit, LittleEndian, BigEndian } encoding = EightBit;
    std::u16string units;
};

bool Decode(const std::string& bytes, Units& text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const bool le = bytes.size() >= 2 && byte(0) == 0xFF && byte(1) == 0xFE;
    const bool be = bytes.size() >= 2 && byte(0) == 0xFE && byte(1) == 0xFF;
    const bool utf32 =
        (le && bytes.size() >= 4 && byte(2) == 0 && byte(3) == 0) ||
        (bytes.size() >= 4 && bytes.compare(0, 4, std::string("\0\0\xFE\xFF", 4)) == 0);
    if (utf32 || ((le || be) && bytes.size() % 2 != 0)) return false;
    if (!le && !be) {
        for (std::size_t i = 0; i < bytes.size(); ++i) text.units += static_cast<char16_t>(byte(i));
        return true;
    }
    text.encoding = le ? Units::LittleEndian : Units::BigEndian;
    for (std::size_t i = 2; i < bytes.size(); i += 2) {
        const unsigned first = byte(i), second = byte(i + 1);
        text.units += static_cast<char16_t>(le ? second << 8 | first : first << 8 | second);
    }
    return true;
}

std::string Encode(const Units& text) {
    std::string bytes;
    if (text.encoding == Units::LittleEndian) bytes = "\xFF\xFE";
    if (text.encoding == Units::BigEndian) bytes = "\xFE\xFF";
    for (const char16_t unit : text.units) {
        const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
        if (text.encoding == Units::EightBit) bytes += low;
        if (text.encoding == Units::LittleEndian) bytes += {low, high};
        if (text.encoding == Units::BigEndian) bytes += {high, low};
    }
    return bytes;
}

// CR LF, CR alone and LF alone each end a line; a last line may lack one.
std::vector<std::u16string> Lines(const std::u16string& text) {
    std::vector<std::u16string> lines;
    std::u16string line;
    bool inLine = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        inLine = true;
        if (text[i] != u'\r' && text[i] != u'\n') {
            line += text[i];
            continue;
        }
        lines.push_back(line);
        line.clear();
        inLine = false;
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    }
    if (inLine) lines.push_back(line);
    return lines;
}

bool IsDigit(char16_t unit) { return unit >= u'0' && unit <= u'9'; }

// A line that ends, before its blanks and tabs, in a version 1.6N.NN gets
// "1" for the version's last digit; true when it did not end in 1 already.
bool PatchVersion(std::u16string& line) {
    const std::size_t last = line.find_last_not_of(u" \t");
    if (last == std::u16string::npos || last < 6) return false;
    const std::u16string_view version = std::u16string_view(line).substr(last - 6, 7);
    if (version.substr(0, 3) != u"1.6" || !IsDigit(version[3]) || version[4] != u'.' ||
        !IsDigit(version[5]) || !IsDigit(version[6])) {
        return false;
    }
    const bool changes = line[last] != u'1';
    line[last] = u'1';
    return changes;
}

bool NamesEveryNewPart(const std::u16string& line) {
    for (const std::string_view name : pk2::BuiltInPartNames) {
        if (line.find(std::u16string(name.begin(), name.end())) == std::u16string::npos) {
            return false;
        }
    }
    return true;
}

bool IsBlank(const std::u16string& line) {
    return line.find_first_not_of(u" \t") == std::u16string::npos;
}

// Whether the line before line i, or the one before a blank line there,
// names every new part.
bool ListedBefore(const std::vector<std::u16string>& lines, std::size_t i) {
    if (i >= 1 && NamesEveryNewPart(lines[i - 1])) return true;
    return i >= 2 && IsBlank(lines[i - 1]) && NamesEveryNewPart(lines[i - 2]);
}

bool NamesAnchor(const std::u16string& line) {
    std::u16string upper = line;
    for (char16_t& unit : upper) {
        if (unit >= u'a' && unit <= u'z') unit = static_cast<char16_t>(unit - u'a' + u'A');
    }
    return upper.find(u"PIC16F1933") != std::u16string::npos;
}

// The rewrite of units; changes tells whether it differs from a readme that
// lists the new parts already in more than its line ends.
std::u16string Expected(const std::u16string& units, bool& changes, bool& listed) {
    const bool ctrlZ = !units.empty() && units.back() == u'\x1A';
    const std::u16string text = ctrlZ ? units.substr(0, units.size() - 1) : units;
    const bool lfAlone =
        text.find(u'\r') == std::u16string::npos && text.find(u'\n') != std::u16string::npos;
    const std::u16string end = lfAlone ? u"\n" : u"\r\n";
    const std::string list(pk2::DeviceListLine);
    std::u16string out;
    std::vector<std::u16string> lines = Lines(text);
    changes = listed = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i == 2) changes |= PatchVersion(lines[i]);
        if (NamesAnchor(lines[i]) && ListedBefore(lines, i)) {
            listed = true;
        } else if (NamesAnchor(lines[i])) {
            out += std::u16string(list.begin(), list.end()) + end + u" " + end;
            changes = true;
        }
        out += lines[i] + end;
    }
    return ctrlZ ? out + u'\x1A' : out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string saved(reinterpret_cast<const char*>(data), size);
    pk2::fuzz::MemoryFileSystem files;
    files.files["d/Saved/PicKit 2 Readme.txt"] = saved;
    files.files["d/PicKit 2 Readme.txt"] = "old";
    pk2::RunState state;
    state.deviceFolder = pk2::DeviceFolder::Named("d/", files.PathSeparator());
    pk2::ReadmeRewrite rewrite;
    Units text;
    const bool editable = Decode(saved, text);
    const bool rewritten = pk2::RewriteReadme(state, files, pk2::LookedFile{}, rewrite).ok;
    Require(rewritten == editable);
    if (!editable) {
        Require(files.files["d/PicKit 2 Readme.txt"] == "old" && files.files.size() == 2);
        return 0;
    }
    bool changes = false, listed = false;
    text.units = Expected(text.units, changes, listed);
    // A readme patched already stays as it is.
    Require((rewrite.file == nullptr) == (listed && !changes));
    if (!rewrite.file) {
        Require(files.files["d/PicKit 2 Readme.txt"] == "old");
        return 0;
    }
    Require(rewrite.file->Commit().ok);
    Require(files.files["d/PicKit 2 Readme.txt"] == Encode(text));
    return 0;
}
