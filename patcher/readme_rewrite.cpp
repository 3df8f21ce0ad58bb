// Regenerates the readme line by line into a replacement beside it, so the
// old readme stays whole until the new one is complete and put in place.
#include "readme_rewrite.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

#include "names.h"
#include "paths.h"

namespace pk2 {
namespace {

constexpr char CtrlZ = 0x1A;
constexpr std::uint64_t VersionLineNumber = 3;

bool NamesAnchor(std::string_view line) {
    const auto sameLetter = [](char a, char b) {
        return std::toupper(static_cast<unsigned char>(a)) == static_cast<unsigned char>(b);
    };
    return std::search(line.begin(), line.end(), AnchorPart.begin(), AnchorPart.end(),
                       sameLetter) != line.end();
}

FileResult WriteLine(ReplacementFile& out, std::string_view line) {
    FileResult result = out.Write(line);
    return result.ok ? out.Write("\r\n") : result;
}

// Copies every line of the saved copy into out, with the two edits; edits
// records what was done, in order, for the status lines.
FileResult WriteEditedLines(InputFile& saved, ReplacementFile& out,
                            std::vector<ReadmeEdit>& edits) {
    ReadmeLineReader reader(saved);
    std::string line;
    bool hasLine = false;
    for (std::uint64_t number = 1;; ++number) {
        FileResult result = reader.Next(line, hasLine);
        if (!result.ok || !hasLine) return result;
        if (number == VersionLineNumber) {
            if (!line.empty()) line.pop_back();
            line += '1';
            edits.push_back(ReadmeEdit::VersionPatched);
        }
        if (NamesAnchor(line)) {
            result = WriteLine(out, DeviceListLine);
            if (result.ok) result = WriteLine(out, " ");
            if (!result.ok) return result;
            edits.push_back(ReadmeEdit::DeviceListInserted);
        }
        result = WriteLine(out, line);
        if (!result.ok) return result;
    }
}

FileResult WriteReadme(FileSystem& files, const std::string& savedPath, bool hasSaved,
                       const std::string& readmePath, ReadmeRewrite& rewrite) {
    std::unique_ptr<InputFile> saved;
    if (hasSaved) {
        FileResult opened = files.OpenForReading(savedPath, saved);
        if (!opened.ok) return opened;
    }
    FileResult result = files.BeginReplacement(readmePath, rewrite.file);
    if (result.ok && saved) result = WriteEditedLines(*saved, *rewrite.file, rewrite.edits);
    return result;
}

}  // namespace

FileResult ReadmeLineReader::Fill() {
    std::size_t delivered = 0;
    FileResult result = file_.Read(buffer_.data(), buffer_.size(), delivered);
    begin_ = 0;
    end_ = result.ok ? delivered : 0;
    atEnd_ = !result.ok || delivered == 0;
    return result;
}

FileResult ReadmeLineReader::Next(std::string& line, bool& hasLine) {
    line.clear();
    hasLine = false;
    if (begin_ == end_ && !atEnd_) {
        FileResult result = Fill();
        if (!result.ok) return result;
    }
    if (begin_ == end_ || buffer_[begin_] == CtrlZ) {
        atEnd_ = true;
        begin_ = end_;
        return FileResult::Success();
    }
    hasLine = true;
    for (;;) {
        const auto first = buffer_.begin() + begin_;
        const auto last = buffer_.begin() + end_;
        const auto stop = std::find_if(first, last, [](char c) { return c == '\r' || c == CtrlZ; });
        line.append(first, stop);
        begin_ = stop - buffer_.begin();
        if (stop != last) break;
        if (atEnd_) return FileResult::Success();
        FileResult result = Fill();
        if (!result.ok) return result;
        if (atEnd_) return FileResult::Success();
    }
    if (buffer_[begin_] == CtrlZ) {
        atEnd_ = true;
        begin_ = end_;
        return FileResult::Success();
    }
    ++begin_;  // the CR
    if (begin_ == end_ && !atEnd_) {
        FileResult result = Fill();
        if (!result.ok) return result;
    }
    if (begin_ < end_ && buffer_[begin_] == '\n') ++begin_;
    return FileResult::Success();
}

StageResult RewriteReadme(const RunState& state, FileSystem& files, ReadmeRewrite& rewrite) {
    const std::string readmePath = PathIn(state.deviceFolder, ReadmeFileName);
    const std::string savedPath =
        BackupPath(state.deviceFolder, files.PathSeparator(), ReadmeFileName);
    rewrite.replacesOldFile = files.FileExists(readmePath);
    const bool hasSaved = files.FileExists(savedPath);
    // The readme is rebuilt only from its saved copy; without one it must stay.
    if (rewrite.replacesOldFile && !hasSaved) {
        return StageResult::Failure("The saved copy " + savedPath + " of the readme is missing.\r" +
                                    OriginalsKept(state.deviceFolder));
    }
    const FileResult written = WriteReadme(files, savedPath, hasSaved, readmePath, rewrite);
    if (!written.ok) {
        return StageResult::Failure("Could not rewrite the readme " + readmePath + ": " +
                                    DescribeFailure(written.error) + "\r" +
                                    OriginalsKept(state.deviceFolder));
    }
    return StageResult::Success();
}

void ShowReadmeRewrite(const ReadmeRewrite& rewrite, PatchHost& host) {
    if (rewrite.replacesOldFile) host.ShowStatus("Deleting readme file...", 100);
    for (ReadmeEdit edit : rewrite.edits) {
        host.ShowStatus(edit == ReadmeEdit::VersionPatched
                            ? "Patching version info in readme file"
                            : "Patching supported devices list in readme file",
                        100);
    }
}

}  // namespace pk2
