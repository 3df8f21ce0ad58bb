// The readme rewrite: regenerated from its saved copy with the new revision
// at the end of line 3 and the new parts listed before each anchor line.
#pragma once

#include <string>
#include <vector>

#include "file_system.h"
#include "patch_host.h"
#include "run_state.h"

namespace pk2 {

// Reads readme lines: CR or CR LF ends a line, a lone LF is an ordinary byte,
// and Ctrl-Z ends the line and the whole input.
class ReadmeLineReader {
public:
    explicit ReadmeLineReader(InputFile& file) : file_(file) {}

    // Sets hasLine to false once no input is left.
    FileResult Next(std::string& line, bool& hasLine);

private:
    FileResult Fill();

    InputFile& file_;
    std::vector<char> buffer_ = std::vector<char>(64 * 1024);
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    bool atEnd_ = false;
};

inline constexpr char DeviceListLine[] =
    "PIC16F1826      PIC16LF1826     PIC16F1827      PIC16LF1827";

StageResult RewriteReadme(const RunState& state, PatchHost& host, FileSystem& files);

}  // namespace pk2
