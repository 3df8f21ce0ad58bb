// Fuzzes the readme rewrite against a plain byte-by-byte reading of the line
// rules: whatever the saved copy holds, the new readme must be exactly that.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "memory_file_system.h"
#include "readme_rewrite.h"

namespace {

void Require(bool condition) {
    if (!condition) std::abort();
}

std::vector<std::string> Lines(const std::string& saved) {
    std::vector<std::string> lines;
    std::string line;
    bool inLine = false;
    for (std::size_t i = 0; i < saved.size() && saved[i] != '\x1A'; ++i) {
        inLine = true;
        if (saved[i] != '\r') {
            line += saved[i];
            continue;
        }
        lines.push_back(line);
        line.clear();
        inLine = false;
        if (i + 1 < saved.size() && saved[i + 1] == '\n') ++i;
    }
    if (inLine) lines.push_back(line);
    return lines;
}

std::string Expected(const std::string& saved) {
    std::string out;
    std::vector<std::string> lines = Lines(saved);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string& line = lines[i];
        if (i == 2) line = line.substr(0, line.empty() ? 0 : line.size() - 1) + "1";
        std::string upper = line;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (upper.find("PIC16F1933") != std::string::npos) {
            out += std::string(pk2::DeviceListLine) + "\r\n \r\n";
        }
        out += line + "\r\n";
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string saved(reinterpret_cast<const char*>(data), size);
    pk2::fuzz::MemoryFileSystem files;
    files.files["d/Saved/PicKit 2 Readme.txt"] = saved;
    files.files["d/PicKit 2 Readme.txt"] = "old";
    pk2::RunState state;
    state.deviceFolder = "d/";
    pk2::ReadmeRewrite rewrite;
    Require(pk2::RewriteReadme(state, files, rewrite).ok);
    Require(rewrite.file->Commit().ok);
    Require(files.files["d/PicKit 2 Readme.txt"] == Expected(saved));
    return 0;
}
