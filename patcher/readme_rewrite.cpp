// Regenerates the readme line by line into a replacement beside it, so the
// old readme stays whole until the new one is complete and put in place.
#include "readme_rewrite.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "names.h"
#include "paths.h"

namespace pk2 {
namespace {

constexpr char CtrlZ = 0x1A;
constexpr std::uint64_t VersionLineNumber = 3;
constexpr std::size_t WriteChunkBytes = 64 * 1024;

constexpr char UpperAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

constexpr char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// How far the anchor search may move on, by the last byte under its window
// (Horspool's rule), with letters of either case alike.
struct AnchorSkips {
    std::array<std::uint8_t, 256> distance{};

    constexpr AnchorSkips() {
        distance.fill(static_cast<std::uint8_t>(AnchorPart.size()));
        for (std::size_t i = 0; i + 1 < AnchorPart.size(); ++i) {
            const auto skip = static_cast<std::uint8_t>(AnchorPart.size() - 1 - i);
            distance[static_cast<unsigned char>(AnchorPart[i])] = skip;
            distance[static_cast<unsigned char>(LowerAscii(AnchorPart[i]))] = skip;
        }
    }
};

constexpr AnchorSkips Skips;

// Whether the line names the anchor in any letter case; a skipping search,
// as one line may be many megabytes long.
bool NamesAnchor(std::string_view line) {
    const std::size_t length = AnchorPart.size();
    for (std::size_t at = 0; at + length <= line.size();
         at += Skips.distance[static_cast<unsigned char>(line[at + length - 1])]) {
        const std::string_view window = line.substr(at, length);
        if (std::equal(window.begin(), window.end(), AnchorPart.begin(),
                       [](char a, char b) { return UpperAscii(a) == b; })) {
            return true;
        }
    }
    return false;
}

// Gathers short lines into large writes, each line ended by CR LF; a line
// longer than a chunk is written as it is rather than copied.
class LineWriter {
public:
    explicit LineWriter(ByteSink& out) : out_(out) { pending_.reserve(WriteChunkBytes); }

    FileResult Line(std::string_view line) {
        if (pending_.size() + line.size() + 2 > WriteChunkBytes) {
            FileResult flushed = Flush();
            if (!flushed.ok) return flushed;
            if (line.size() + 2 > WriteChunkBytes) {
                FileResult written = out_.Write(line);
                return written.ok ? out_.Write("\r\n") : written;
            }
        }
        pending_.append(line).append("\r\n");
        return FileResult::Success();
    }

    FileResult Flush() {
        FileResult written = pending_.empty() ? FileResult::Success() : out_.Write(pending_);
        pending_.clear();
        return written;
    }

private:
    ByteSink& out_;
    std::string pending_;
};

}  // namespace

FileResult WriteEditedLines(InputFile& saved, ByteSink& out, std::vector<ReadmeEdit>& edits) {
    ReadmeLineReader reader(saved);
    LineWriter writer(out);
    std::string line;
    bool hasLine = false;
    for (std::uint64_t number = 1;; ++number) {
        FileResult result = reader.Next(line, hasLine);
        if (!result.ok) return result;
        if (!hasLine) return writer.Flush();
        if (number == VersionLineNumber) {
            if (!line.empty()) line.pop_back();
            line += '1';
            edits.push_back(ReadmeEdit::VersionPatched);
        }
        if (NamesAnchor(line)) {
            result = writer.Line(DeviceListLine);
            if (result.ok) result = writer.Line(" ");
            if (!result.ok) return result;
            edits.push_back(ReadmeEdit::DeviceListInserted);
        }
        result = writer.Line(line);
        if (!result.ok) return result;
    }
}

namespace {

FileResult WriteReadme(FileSystem& files, const std::string& savedPath, bool hasSaved,
                       const std::string& readmePath, ReadmeRewrite& rewrite) {
    std::unique_ptr<InputFile> saved;
    if (hasSaved) {
        FileResult opened = files.OpenForReading(savedPath, saved);
        if (!opened.ok) return opened;
    }
    FileResult result = files.BeginReplacement(readmePath, rewrite.file);
    if (result.ok && saved) result = WriteEditedLines(*saved, *rewrite.file, rewrite.edits);
    return result.ok ? rewrite.file->Complete() : result;
}

}  // namespace

FileResult ReadmeLineReader::Fill() {
    std::size_t delivered = 0;
    FileResult result = file_.Read(buffer_.data(), buffer_.size(), delivered);
    begin_ = 0;
    end_ = result.ok ? delivered : 0;
    atEnd_ = end_ == 0;
    // Ctrl-Z ends the input: nothing after it is read.
    if (const void* stop = std::memchr(buffer_.data(), CtrlZ, end_)) {
        end_ = static_cast<std::size_t>(static_cast<const char*>(stop) - buffer_.data());
        atEnd_ = true;
    }
    return result;
}

FileResult ReadmeLineReader::Next(std::string& line, bool& hasLine) {
    line.clear();
    hasLine = false;
    if (begin_ == end_ && !atEnd_) {
        FileResult result = Fill();
        if (!result.ok) return result;
    }
    if (begin_ == end_) return FileResult::Success();
    hasLine = true;
    for (;;) {
        const char* first = buffer_.data() + begin_;
        const void* cr = std::memchr(first, '\r', end_ - begin_);
        const std::size_t length =
            cr != nullptr ? static_cast<std::size_t>(static_cast<const char*>(cr) - first)
                          : end_ - begin_;
        line.append(first, length);
        begin_ += length;
        if (cr != nullptr) break;
        // The end of the input ends the last line, which needs no line end.
        if (atEnd_) return FileResult::Success();
        FileResult result = Fill();
        if (!result.ok) return result;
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
    // A hidden saved copy counts as present as well: it was kept, not made.
    const PathKind saved = files.Inspect(savedPath).kind;
    const bool hasSaved = saved == PathKind::File || saved == PathKind::HiddenFile;
    // The readme is rebuilt only from its saved copy; without one it must stay.
    if (rewrite.replacesOldFile && !hasSaved) {
        return StageResult::Failure("The saved copy " + savedPath + " of the readme is missing.\r" +
                                    OriginalsKept(state.deviceFolder));
    }
    const FileResult written = WriteReadme(files, savedPath, hasSaved, readmePath, rewrite);
    if (!written.ok) {
        return ReadmeNotRewritten(state, written.error);
    }
    return StageResult::Success();
}

StageResult ReadmeNotRewritten(const RunState& state, const FileError& error) {
    return StageResult::Failure("Could not rewrite the readme " +
                                PathIn(state.deviceFolder, ReadmeFileName) + ": " +
                                DescribeFailure(error) + "\r" + OriginalsKept(state.deviceFolder));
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
