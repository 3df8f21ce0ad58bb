// Regenerates the readme into a replacement beside it, so the old readme stays
// whole until the new one is complete and put in place. The saved copy is
// read once, whole, and written out in long runs straight from there: only
// the places that change are looked at one by one.
#include "readme_rewrite.h"

#include <array>
#include <cstdint>

#include "anchor_search.h"
#include "names.h"
#include "paths.h"

namespace pk2 {
namespace {

constexpr char CtrlZ = 0x1A;
constexpr std::uint64_t VersionLineNumber = 3;
constexpr std::size_t SmallWriteBytes = 64 * 1024;

// Gathers small pieces into large writes; a large piece is written as it is.
// The first failure is kept and later pieces are dropped.
class ReadmeWriter {
public:
    // Large pieces of the saved copy are written from its content.
    ReadmeWriter(ByteSink& out, const FileContent& saved) : out_(out), saved_(saved) {
        pending_.reserve(SmallWriteBytes);
    }

    void Put(std::string_view bytes) {
        if (!result_.ok) return;
        if (pending_.size() + bytes.size() > SmallWriteBytes) Flush();
        if (bytes.size() >= SmallWriteBytes) {
            if (result_.ok) result_ = out_.WriteFrom(saved_, bytes);
        } else {
            pending_.append(bytes);
        }
    }

    FileResult Finish() {
        Flush();
        return result_;
    }

private:
    void Flush() {
        if (result_.ok && !pending_.empty()) result_ = out_.Write(pending_);
        pending_.clear();
    }

    ByteSink& out_;
    const FileContent& saved_;
    std::string pending_;
    FileResult result_;
};

void PutDeviceList(ReadmeWriter& out, std::vector<ReadmeEdit>& edits) {
    out.Put(DeviceListLine);
    out.Put("\r\n \r\n");
    edits.push_back(ReadmeEdit::DeviceListInserted);
}

// One line in one or two parts: the version line ends in a "1" of its own.
struct LineParts {
    std::array<std::string_view, 2> parts;
    std::size_t count = 0;

    void Add(std::string_view part) { parts[count++] = part; }
};

// Whether the line names the anchor in any letter case, also across the
// seams between its parts.
bool NamesAnchor(const LineParts& line) {
    constexpr std::size_t Overlap = AnchorPart.size() - 1;
    std::string edge;  // the last bytes of the line so far
    for (std::size_t i = 0; i < line.count; ++i) {
        const std::string_view part = line.parts[i];
        std::string seam = edge + std::string(part.substr(0, Overlap));
        if (FindAnchor(seam, 0) != std::string_view::npos ||
            FindAnchor(part, 0) != std::string_view::npos) {
            return true;
        }
        edge = part.size() >= Overlap ? std::string(part.substr(part.size() - Overlap))
                                      : std::move(seam);
        if (edge.size() > Overlap) edge.erase(0, edge.size() - Overlap);
    }
    return false;
}

// The version line loses its last byte and ends in "1" instead.
void EditVersionLine(LineParts& line) {
    for (std::size_t i = line.count; i-- > 0;) {
        if (!line.parts[i].empty()) {
            line.parts[i].remove_suffix(1);
            break;
        }
    }
    line.Add("1");
}

// Whether the line ends in the revision that the rewrite gives it already.
bool EndsInRevision(const LineParts& line) {
    for (std::size_t i = line.count; i-- > 0;) {
        if (!line.parts[i].empty()) return line.parts[i].back() == '1';
    }
    return false;
}

// Writes one line with CR LF, after the device list if it names the anchor.
void PutLine(LineParts line, bool isVersionLine, ReadmeWriter& out,
             std::vector<ReadmeEdit>& edits) {
    if (isVersionLine) {
        edits.push_back(EndsInRevision(line) ? ReadmeEdit::VersionKept
                                             : ReadmeEdit::VersionPatched);
        EditVersionLine(line);
    }
    if (NamesAnchor(line)) PutDeviceList(out, edits);
    for (std::size_t i = 0; i < line.count; ++i) out.Put(line.parts[i]);
    out.Put("\r\n");
}

// Reads the next line of text from at, which moves past its line end. A line
// ends at CR, with an LF right after it belonging to the line end, or at the
// end of the text.
std::string_view NextLine(std::string_view text, std::size_t& at) {
    const std::size_t cr = std::min(text.find('\r', at), text.size());
    const std::string_view line = text.substr(at, cr - at);
    at = cr;
    if (at < text.size()) ++at;
    if (at < text.size() && text[at] == '\n') ++at;
    return line;
}

// The offset of the last CR in text[from, to), or npos.
std::size_t LastCr(std::string_view text, std::size_t from, std::size_t to) {
    constexpr std::size_t Block = 64;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    while (to >= from + Block) {
        unsigned char any = 0;
        for (std::size_t i = to - Block; i < to; ++i)
            any |= static_cast<unsigned char>(p[i] == '\r');
        if (any != 0) break;
        to -= Block;
    }
    for (; to > from; --to) {
        if (p[to - 1] == '\r') return to - 1;
    }
    return std::string_view::npos;
}

// The start of the line that holds offset at, no earlier than from.
std::size_t LineStart(std::string_view lines, std::size_t from, std::size_t at) {
    const std::size_t cr = LastCr(lines, from, at);
    if (cr == std::string_view::npos) return from;
    return cr + 1 < at && lines[cr + 1] == '\n' ? cr + 2 : cr + 1;
}

// Copies complete lines, none of them the version line, with their edits:
// a CR without its LF is written as CR LF, and the device list goes before
// each line that names the anchor. Everything else is written as it is.
void PutLines(std::string_view lines, ReadmeWriter& out, std::vector<ReadmeEdit>& edits) {
    constexpr std::size_t TailStart = AnchorPart.size() - 3;
    const auto work = [](auto a, auto b, auto c) {
        return (Is(a, '\r') & (Is(b, '\n') ^ 1)) |
               (Is(a, AnchorPart[TailStart]) & Is(b, AnchorPart[TailStart + 1]) &
                Is(c, AnchorPart[TailStart + 2]));
    };
    std::size_t written = 0;
    for (std::size_t at = FindMarked(lines, 0, work); at < lines.size();
         at = FindMarked(lines, at, work)) {
        if (lines[at] == '\r') {
            out.Put(lines.substr(written, at + 1 - written));
            out.Put("\n");
            written = ++at;
        } else if (at >= TailStart && AnchorAt(lines, at - TailStart)) {
            const std::size_t start = LineStart(lines, written, at - TailStart);
            out.Put(lines.substr(written, start - written));
            PutDeviceList(out, edits);
            written = start;
            at = std::min(lines.find('\r', at), lines.size());
        } else {
            ++at;
        }
    }
    out.Put(lines.substr(written));
}

// Writes the saved copy with its edits: the first lines one by one for the
// version line, then the complete lines in long runs, and one by one only a
// last line that lacks its line end.
void PutEditedText(std::string_view text, ReadmeWriter& out, std::vector<ReadmeEdit>& edits) {
    for (std::size_t at = 0, number = 0; at < text.size();) {
        if (number >= VersionLineNumber) {
            // The complete lines end where the line holding the end starts.
            const std::size_t end = LineStart(text, at, text.size());
            PutLines(text.substr(at, end - at), out, edits);
            at = end;
            if (at == text.size()) return;
        }
        LineParts line;
        line.Add(NextLine(text, at));
        PutLine(line, ++number == VersionLineNumber, out, edits);
    }
}

// The part of a readme before the first Ctrl-Z, which ends its text.
std::string_view BeforeCtrlZ(std::string_view bytes) {
    return bytes.substr(0, std::min(bytes.find(CtrlZ), bytes.size()));
}

}  // namespace

FileResult WriteEditedLines(const FileContent& saved, ByteSink& out,
                            std::vector<ReadmeEdit>& edits) {
    ReadmeWriter writer(out, saved);
    PutEditedText(BeforeCtrlZ(saved.Bytes()), writer, edits);
    return writer.Finish();
}

std::vector<ReadmeEdit> PlanReadmeEdits(const FileContent& saved) {
    class Discard final : public ByteSink {
    public:
        FileResult Write(std::string_view) override { return FileResult::Success(); }
    } discard;
    std::vector<ReadmeEdit> edits;
    WriteEditedLines(saved, discard, edits);
    return edits;
}

namespace {

FileResult WriteReadme(FileSystem& files, const std::string& savedPath, bool hasSaved,
                       const std::string& readmePath, ReadmeRewrite& rewrite) {
    FileContent saved;
    if (hasSaved) {
        FileResult read = files.ReadWholeFile(savedPath, MaxReadmeBytes, saved);
        if (!read.ok) return read;
    }
    FileResult result = files.BeginReplacement(readmePath, rewrite.file);
    if (result.ok) result = WriteEditedLines(saved, *rewrite.file, rewrite.edits);
    if (result.ok) result = rewrite.file->Complete();
    // The rebuild is that of the saved copy only if nothing wrote the copy
    // while it was read.
    return result.ok ? saved.StillAsRead() : result;
}

}  // namespace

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
        bool needsBackup = false;
        const FileResult looked = ReadmeNeedsBackup(files, readmePath, needsBackup);
        if (!looked.ok) return ReadmeNotRewritten(state, looked.error);
        if (needsBackup) {
            return StageResult::Failure("The saved copy " + savedPath +
                                        " of the readme is missing.\r" +
                                        OriginalsKept(state.deviceFolder));
        }
    }
    const FileResult written = WriteReadme(files, savedPath, hasSaved, readmePath, rewrite);
    if (!written.ok) {
        return ReadmeNotRewritten(state, written.error);
    }
    return StageResult::Success();
}

std::string ReadVersionLine(std::string_view readme) {
    const std::string_view text = BeforeCtrlZ(readme);
    std::size_t at = 0;
    for (std::uint64_t number = 1; at < text.size(); ++number) {
        const std::string_view line = NextLine(text, at);
        if (number == VersionLineNumber) return std::string(line);
    }
    return {};
}

FileResult ReadmeNeedsBackup(FileSystem& files, const std::string& path, bool& needsBackup) {
    needsBackup = false;
    if (!files.FileExists(path)) return FileResult::Success();
    std::unique_ptr<InputFile> file;
    FileResult result = files.OpenForReading(path, file);
    if (!result.ok) return result;
    char first = 0;
    std::size_t delivered = 0;
    result = file->Read(&first, 1, delivered);
    needsBackup = delivered != 0;
    return result;
}

StageResult ReadmeNotRewritten(const RunState& state, const FileError& error) {
    return StageResult::Failure("Could not rewrite the readme " +
                                PathIn(state.deviceFolder, ReadmeFileName) + ": " +
                                DescribeFailure(error) + "\r" + OriginalsKept(state.deviceFolder));
}

void ShowReadmeRewrite(const ReadmeRewrite& rewrite, PatchHost& host) {
    if (rewrite.replacesOldFile) host.ShowStatus("Deleting readme file...", 100);
    for (ReadmeEdit edit : rewrite.edits) {
        host.ShowStatus(edit == ReadmeEdit::DeviceListInserted
                            ? "Patching supported devices list in readme file"
                            : "Patching version info in readme file",
                        100);
    }
}

}  // namespace pk2
