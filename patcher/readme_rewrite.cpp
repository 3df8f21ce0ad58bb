// Regenerates the readme into a replacement beside it, so the old readme stays
// whole until the new one is complete and put in place. The saved copy is
// read once into memory and written out in long runs straight from there:
// only the places that change are looked at one by one.
#include "readme_rewrite.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "anchor_search.h"
#include "names.h"
#include "paths.h"

namespace pk2 {
namespace {

constexpr char CtrlZ = 0x1A;
constexpr std::uint64_t VersionLineNumber = 3;
constexpr std::size_t SmallWriteBytes = 64 * 1024;
constexpr std::uint64_t MaxReadmeBytes = INT32_MAX;

// The saved copy in memory, in up to two pieces: the storage handed in, and
// a second buffer for what did not fit in it, so nothing is read twice or
// moved. Ctrl-Z and everything after it are cut off.
struct SavedText {
    std::string head;
    std::string tail;
    std::array<std::string_view, 2> pieces;
};

// Gathers small pieces into large writes; a large piece is written as it is.
// The first failure is kept and later pieces are dropped.
class ReadmeWriter {
public:
    explicit ReadmeWriter(ByteSink& out) : out_(out) { pending_.reserve(SmallWriteBytes); }

    void Put(std::string_view bytes) {
        if (!result_.ok) return;
        if (pending_.size() + bytes.size() > SmallWriteBytes) Flush();
        if (bytes.size() >= SmallWriteBytes) {
            if (result_.ok) result_ = out_.Write(bytes);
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
    std::string pending_;
    FileResult result_;
};

void PutDeviceList(ReadmeWriter& out, std::vector<ReadmeEdit>& edits) {
    out.Put(DeviceListLine);
    out.Put("\r\n \r\n");
    edits.push_back(ReadmeEdit::DeviceListInserted);
}

// One line in up to three parts: a line may run from one piece of the saved
// copy into the next, and the version line ends in a "1" of its own.
struct LineParts {
    std::array<std::string_view, 3> parts;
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

// Where the reading of the saved copy has got to.
struct Cursor {
    std::size_t piece = 0;
    std::size_t offset = 0;
};

// Reads the next line from at, which moves past its line end. A line ends at
// CR, with an LF right after it (even in the next piece) belonging to the
// line end, or at the end of the input.
LineParts NextLine(const SavedText& text, Cursor& at) {
    LineParts line;
    for (; at.piece < text.pieces.size(); ++at.piece, at.offset = 0) {
        const std::string_view piece = text.pieces[at.piece];
        const std::size_t cr = piece.find('\r', at.offset);
        line.Add(piece.substr(at.offset, cr == std::string_view::npos ? cr : cr - at.offset));
        if (cr == std::string_view::npos) continue;
        at.offset = cr + 1;
        if (at.offset == piece.size() && at.piece + 1 < text.pieces.size()) {
            at = {at.piece + 1, 0};
        }
        const std::string_view rest = text.pieces[at.piece];
        if (at.offset < rest.size() && rest[at.offset] == '\n') ++at.offset;
        return line;
    }
    at = {text.pieces.size() - 1, text.pieces.back().size()};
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

// Where the complete lines of piece from offset from end: after the last line
// end whose every byte is known. In a piece that another follows, a CR as its
// last byte may yet be followed by an LF there.
std::size_t CompleteLinesEnd(std::string_view piece, std::size_t from, bool lastPiece) {
    const std::size_t limit = lastPiece || piece.empty() ? piece.size() : piece.size() - 1;
    const std::size_t cr = LastCr(piece, from, limit);
    if (cr == std::string_view::npos) return from;
    return cr + 1 < piece.size() && piece[cr + 1] == '\n' ? cr + 2 : cr + 1;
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
// version line, then the complete lines of each piece in long runs, and one
// by one only a line that runs into the next piece or lacks its line end.
// Moves at past a piece it has used up; true once no input is left.
bool AtEnd(const SavedText& text, Cursor& at) {
    if (at.piece + 1 < text.pieces.size() && at.offset == text.pieces[at.piece].size()) {
        at = {at.piece + 1, 0};
    }
    return at.piece + 1 == text.pieces.size() && at.offset == text.pieces[at.piece].size();
}

void PutEditedText(const SavedText& text, ReadmeWriter& out, std::vector<ReadmeEdit>& edits) {
    Cursor at;
    for (std::uint64_t number = 0;;) {
        if (AtEnd(text, at)) return;
        const std::string_view piece = text.pieces[at.piece];
        const bool lastPiece = at.piece + 1 == text.pieces.size();
        if (number >= VersionLineNumber) {
            const std::size_t end = CompleteLinesEnd(piece, at.offset, lastPiece);
            PutLines(piece.substr(at.offset, end - at.offset), out, edits);
            at.offset = end;
            if (at.offset == piece.size()) continue;
        }
        const LineParts line = NextLine(text, at);
        PutLine(line, ++number == VersionLineNumber, out, edits);
    }
}

// Reads from file until buffer is full or the file ends.
FileResult ReadFully(InputFile& file, char* buffer, std::size_t capacity, std::size_t& filled) {
    filled = 0;
    while (filled < capacity) {
        std::size_t delivered = 0;
        FileResult read = file.Read(buffer + filled, capacity - filled, delivered);
        if (!read.ok || delivered == 0) return read;
        filled += delivered;
    }
    return FileResult::Success();
}

// The part of buffer before the first Ctrl-Z, which ends the input.
std::string_view BeforeCtrlZ(std::string_view bytes, bool& cut) {
    const void* stop = std::memchr(bytes.data(), CtrlZ, bytes.size());
    if (stop == nullptr) return bytes;
    cut = true;
    return bytes.substr(0, static_cast<std::size_t>(static_cast<const char*>(stop) - bytes.data()));
}

// Reads the whole saved copy into text, into storage where it fits; one byte
// of room beyond the file's length shows that nothing was added meanwhile.
FileResult ReadSaved(InputFile& saved, const std::string& path, std::string storage,
                     SavedText& text) {
    std::uint64_t size = 0;
    if (FileResult sized = saved.Size(size); !sized.ok) return sized;
    if (size > MaxReadmeBytes)
        return FileResult::Failure({"read", path, 0, "the file is too large"});
    const std::size_t room = static_cast<std::size_t>(size) + 1;
    text.head = std::move(storage);
    if (text.head.size() < room) text.tail.assign(room - text.head.size(), '\0');
    std::size_t filled[2] = {0, 0};
    FileResult read = ReadFully(saved, text.head.data(), text.head.size(), filled[0]);
    if (read.ok && filled[0] == text.head.size()) {
        read = ReadFully(saved, text.tail.data(), text.tail.size(), filled[1]);
    }
    if (!read.ok) return read;
    if (filled[0] + filled[1] == text.head.size() + text.tail.size()) {
        return FileResult::Failure({"read", path, 0, "the file changed while it was read"});
    }
    bool cut = false;
    text.pieces[0] = BeforeCtrlZ({text.head.data(), filled[0]}, cut);
    text.pieces[1] = cut ? std::string_view() : BeforeCtrlZ({text.tail.data(), filled[1]}, cut);
    return FileResult::Success();
}

}  // namespace

FileResult WriteEditedLines(InputFile& saved, const std::string& savedPath, ByteSink& out,
                            std::vector<ReadmeEdit>& edits, std::string storage) {
    SavedText text;
    FileResult result = ReadSaved(saved, savedPath, std::move(storage), text);
    if (!result.ok) return result;
    ReadmeWriter writer(out);
    PutEditedText(text, writer, edits);
    return writer.Finish();
}

FileResult PlanReadmeEdits(InputFile& source, const std::string& path,
                           std::vector<ReadmeEdit>& edits) {
    class Discard final : public ByteSink {
    public:
        FileResult Write(std::string_view) override { return FileResult::Success(); }
    } discard;
    return WriteEditedLines(source, path, discard, edits);
}

namespace {

FileResult WriteReadme(FileSystem& files, const std::string& savedPath, bool hasSaved,
                       const std::string& readmePath, std::string storage, ReadmeRewrite& rewrite) {
    std::unique_ptr<InputFile> saved;
    if (hasSaved) {
        FileResult opened = files.OpenForReading(savedPath, saved);
        if (!opened.ok) return opened;
    }
    FileResult result = files.BeginReplacement(readmePath, rewrite.file);
    if (result.ok && saved) {
        result =
            WriteEditedLines(*saved, savedPath, *rewrite.file, rewrite.edits, std::move(storage));
    }
    return result.ok ? rewrite.file->Complete() : result;
}

}  // namespace

StageResult RewriteReadme(const RunState& state, FileSystem& files, ReadmeRewrite& rewrite,
                          std::string storage) {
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
    const FileResult written =
        WriteReadme(files, savedPath, hasSaved, readmePath, std::move(storage), rewrite);
    if (!written.ok) {
        return ReadmeNotRewritten(state, written.error);
    }
    return StageResult::Success();
}

FileResult ReadVersionLine(InputFile& source, const std::string& path, std::string& line) {
    line.clear();
    SavedText text;
    if (FileResult read = ReadSaved(source, path, {}, text); !read.ok) return read;
    Cursor at;
    for (std::uint64_t number = 1; !AtEnd(text, at); ++number) {
        const LineParts parts = NextLine(text, at);
        if (number < VersionLineNumber) continue;
        for (std::size_t i = 0; i < parts.count; ++i) line.append(parts.parts[i]);
        break;
    }
    return FileResult::Success();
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
