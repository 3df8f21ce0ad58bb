// The form of a readme from its first bytes, its length and one pass over
// its text for the line ends.
#include "readme_form.h"

#include "anchor_search.h"

namespace pk2 {
namespace {

using namespace std::string_view_literals;

// Tells how a readme is encoded from its leading bytes, and from that whether it can be edited and
// how its lines end. ReadReadmeForm ties the steps together: the mark first, then the size check,
// and only for an editable readme the search for line ends, with UTF-16 bytes turned into units
// beforehand. The other functions carry text between UTF-16 bytes, units and UTF-8. They share no
// state, but those that take an encoding rely on the caller having settled it first.
bool IsUtf16(ReadmeEncoding encoding) {
    return encoding == ReadmeEncoding::Utf16LittleEndian ||
           encoding == ReadmeEncoding::Utf16BigEndian;
}

// Every CR is followed by an LF and every LF follows a CR, or not.
template <typename Unit>
ReadmeLineEnds LineEndsOf(std::basic_string_view<Unit> text) {
    const bool cr = text.find(Unit{'\r'}) != text.npos;
    const bool lf = text.find(Unit{'\n'}) != text.npos;
    // With one of the two characters absent the answer is settled without looking at pairs; empty
    // text gives None.
    if (!cr) return lf ? ReadmeLineEnds::Lf : ReadmeLineEnds::None;
    if (!lf) return ReadmeLineEnds::Cr;
    // Marks a CR without an LF after it, or an LF without a CR before it. An LF in first place has
    // no unit before it to be marked at: in "\n\r\n" no position is marked, so the first unit is
    // tested separately.
    const auto unpaired = [](auto a, auto b, auto) { return Is(a, '\r') ^ Is(b, '\n'); };
    const bool paired = text.front() != Unit{'\n'} && FindMarked(text, 0, unpaired) == text.size();
    return paired ? ReadmeLineEnds::CrLf : ReadmeLineEnds::Mixed;
}

// Expects a code that is no surrogate, which Utf8Of sees to. 0xE9, for example, takes the two-byte
// branch: 0xC0 | 3 and 0x80 | 0x29 give C3 A9.
void AppendUtf8(char32_t code, std::string& text) {
    const auto put = [&](unsigned value) { text.push_back(static_cast<char>(value)); };
    if (code < 0x80) {
        put(code);
    } else if (code < 0x800) {
        put(0xC0 | (code >> 6));
        put(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        put(0xE0 | (code >> 12));
        put(0x80 | ((code >> 6) & 0x3F));
        put(0x80 | (code & 0x3F));
    } else {
        put(0xF0 | (code >> 18));
        put(0x80 | ((code >> 12) & 0x3F));
        put(0x80 | ((code >> 6) & 0x3F));
        put(0x80 | (code & 0x3F));
    }
}

}  // namespace

// The sv suffix keeps the zero bytes in the UTF-32 marks; as plain C strings they would end at the
// first zero. Input that is empty or shorter than a mark falls through to EightBit.
ReadmeEncoding EncodingOf(std::string_view head) {
    // A UTF-32 mark starts like a UTF-16 one: it is looked for first.
    if (head.starts_with("\xFF\xFE\0\0"sv) || head.starts_with("\0\0\xFE\xFF"sv)) {
        return ReadmeEncoding::Utf32;
    }
    if (head.starts_with(MarkOf(ReadmeEncoding::Utf16LittleEndian))) {
        return ReadmeEncoding::Utf16LittleEndian;
    }
    if (head.starts_with(MarkOf(ReadmeEncoding::Utf16BigEndian))) {
        return ReadmeEncoding::Utf16BigEndian;
    }
    return ReadmeEncoding::EightBit;
}

Uneditable UneditableAs(ReadmeEncoding encoding, std::uint64_t size) {
    using Why = Uneditable::Why;
    // The size includes the two-byte mark, which leaves its parity unchanged, so an odd size means
    // that the last unit is cut in half.
    const Why why = encoding == ReadmeEncoding::Utf32    ? Why::Utf32
                    : IsUtf16(encoding) && size % 2 != 0 ? Why::OddSizedUtf16
                                                         : Why::Editable;
    return {why, encoding, size};
}

ReadmeForm ReadReadmeForm(std::string_view bytes) {
    ReadmeForm form;
    form.encoding = EncodingOf(bytes);
    form.uneditable = UneditableAs(form.encoding, bytes.size());
    // An uneditable readme returns before the scan, with lineEnds left at its initial value, so
    // Utf16Units never gets half a unit from here.
    if (form.uneditable.why != Uneditable::Why::Editable) return form;
    form.lineEnds = IsUtf16(form.encoding)
                        ? LineEndsOf(std::u16string_view(Utf16Units(bytes, form.encoding)))
                        : LineEndsOf(bytes);
    return form;
}

// Gives the little-endian mark for every encoding but big-endian UTF-16, EightBit included, so ask
// only about the two UTF-16 encodings.
std::string_view MarkOf(ReadmeEncoding encoding) {
    return encoding == ReadmeEncoding::Utf16BigEndian ? "\xFE\xFF" : "\xFF\xFE";
}

std::u16string Utf16Units(std::string_view bytes, ReadmeEncoding encoding) {
    const int high = encoding == ReadmeEncoding::Utf16BigEndian ? 0 : 1;
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(bytes[at]); };
    // The bytes must hold at least the mark, since the unsigned subtraction would wrap otherwise.
    // FF FE 41 00 in little-endian gives (4 - 2) / 2 = 1 unit, 0x00 << 8 | 0x41, an "A".
    std::u16string units((bytes.size() - MarkOf(encoding).size()) / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i) {
        const std::size_t at = MarkOf(encoding).size() + 2 * i;
        units[i] = static_cast<char16_t>(byte(at + high) << 8 | byte(at + 1 - high));
    }
    return units;
}

// Appends behind what bytes holds already and writes no mark; a caller that needs one puts it
// there first.
void AppendUtf16(std::u16string_view units, ReadmeEncoding encoding, std::string& bytes) {
    const int high = encoding == ReadmeEncoding::Utf16BigEndian ? 0 : 1;
    const std::size_t start = bytes.size();
    bytes.resize(start + 2 * units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        bytes[start + 2 * i + high] = static_cast<char>(units[i] >> 8);
        bytes[start + 2 * i + 1 - high] = static_cast<char>(units[i] & 0xFF);
    }
}

std::string Utf8Of(std::u16string_view units) {
    std::string text;
    for (std::size_t i = 0; i < units.size(); ++i) {
        char32_t code = units[i];
        if (IsHighSurrogate(code) && i + 1 < units.size() && IsLowSurrogate(units[i + 1])) {
            // Joins a surrogate pair and steps over its second half: D83D DE00 gives 0x10000 +
            // 0xF400 + 0x200 = 0x1F600.
            code = 0x10000 + ((code - 0xD800) << 10) + (units[++i] - 0xDC00);
        } else if (IsHighSurrogate(code) || IsLowSurrogate(code)) {
            // Half a pair on its own, also a high one at the very end, has no UTF-8 form and
            // becomes the replacement character.
            code = 0xFFFD;
        }
        AppendUtf8(code, text);
    }
    return text;
}

}  // namespace pk2
