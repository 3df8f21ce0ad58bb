// The readme's two edits, made line by line as its saved copy is written
// out. One set of line rules edits 8-bit text byte by byte and
// UTF-16 text unit by unit: 8-bit text is written out in long runs straight
// from the saved copy, UTF-16 text is decoded once and encoded back as it is
// written. Only the places that change are looked at one by one.
#include "readme_edit.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "anchor_search.h"
#include "patch_description.h"
#include "readme_form.h"

namespace pk2 {
namespace {

constexpr char CtrlZ[] = "\x1A";
constexpr std::uint64_t VersionLineNumber = 3;
constexpr std::size_t SmallWriteBytes = 64 * 1024;

// Gathers small pieces into large writes. The first failure is kept and
// later pieces are dropped.
class GatheredWrites {
public:
    explicit GatheredWrites(ByteSink& out) : out_(out) { pending_.reserve(SmallWriteBytes); }

    bool ok() const { return result_.ok; }

    // The gathered bytes, with room for count more once what they held is
    // written out.
    std::string& Room(std::size_t count) {
        if (pending_.size() + count > SmallWriteBytes) Flush();
        return pending_;
    }

    // What is gathered, then bytes of content as they are.
    void WriteFrom(const FileContent& content, std::string_view bytes) {
        Flush();
        if (result_.ok) result_ = out_.WriteFrom(content, bytes);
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

// Writes 8-bit text; large pieces of the saved copy are written from its
// content.
class EightBitWriter {
public:
    using Unit = char;

    EightBitWriter(ByteSink& out, const FileContent& saved) : writes_(out), saved_(saved) {}

    void Put(std::string_view units) {
        if (!writes_.ok()) return;
        if (units.size() >= SmallWriteBytes) {
            writes_.WriteFrom(saved_, units);
        } else {
            writes_.Room(units.size()).append(units);
        }
    }

    void PutAscii(std::string_view text) { writes_.Room(text.size()).append(text); }
    FileResult Finish() { return writes_.Finish(); }

private:
    GatheredWrites writes_;
    const FileContent& saved_;
};

// Writes UTF-16 text, each unit in the byte order of the readme's encoding.
class Utf16Writer {
public:
    using Unit = char16_t;

    Utf16Writer(ByteSink& out, ReadmeEncoding encoding) : writes_(out), encoding_(encoding) {}

    void Put(std::u16string_view units) {
        constexpr std::size_t Slice = SmallWriteBytes / 2;
        for (std::size_t at = 0; at < units.size() && writes_.ok(); at += Slice) {
            const std::u16string_view slice = units.substr(at, Slice);
            AppendUtf16(slice, encoding_, writes_.Room(2 * slice.size()));
        }
    }

    void PutAscii(std::string_view text) { Put(std::u16string(text.begin(), text.end())); }
    void PutMark() { writes_.Room(2).append(MarkOf(encoding_)); }
    FileResult Finish() { return writes_.Finish(); }

private:
    GatheredWrites writes_;
    ReadmeEncoding encoding_;
};

constexpr int IsLineEnd(int unit) { return Is(unit, '\r') | Is(unit, '\n'); }

// The offset of the first CR or LF at or after from, or text.size().
template <typename Unit>
std::size_t FindLineEnd(std::basic_string_view<Unit> text, std::size_t from) {
    return FindMarked(text, from, [](auto a, auto, auto) { return IsLineEnd(a); });
}

// A line without its line end, and the offset in it where the anchor's name
// first begins, or npos.
template <typename Unit>
struct Line {
    std::basic_string_view<Unit> text;
    std::size_t anchor = std::basic_string_view<Unit>::npos;
};

// Reads the next line of text from at, which moves past its line end, and
// looks for the anchor in the same pass. A line ends at CR, with an LF right
// after it belonging to the line end, at an LF, or at the end of the text.
template <typename Unit>
Line<Unit> NextLine(std::basic_string_view<Unit> text, std::size_t& at) {
    const auto marks = [](auto a, auto b, auto c) { return IsLineEnd(a) | IsAnchorTail(a, b, c); };
    Line<Unit> line;
    std::size_t end = FindMarked(text, at, marks);
    for (; end < text.size() && !IsLineEnd(CodeOf(text[end]));
         end = FindMarked(text, end + 1, marks)) {
        if (end >= at + AnchorTailStart && AnchorAt(text, end - AnchorTailStart)) {
            line.anchor = end - AnchorTailStart - at;
            end = FindLineEnd(text, end);
            break;
        }
    }
    line.text = text.substr(at, end - at);
    at = end;
    if (at < text.size()) {
        const bool cr = text[at++] == Unit{'\r'};
        if (cr && at < text.size() && text[at] == Unit{'\n'}) ++at;
    }
    return line;
}

// The offset of the last CR or LF in text[from, to), or npos.
template <typename Unit>
std::size_t LastLineEnd(std::basic_string_view<Unit> text, std::size_t from, std::size_t to) {
    constexpr std::size_t Block = 64;
    const Unit* p = text.data();
    const auto ends = [](Unit unit) { return IsLineEnd(CodeOf(unit)); };
    while (to >= from + Block) {
        unsigned char any = 0;
        for (std::size_t i = to - Block; i < to; ++i) any |= static_cast<unsigned char>(ends(p[i]));
        if (any != 0) break;
        to -= Block;
    }
    for (; to > from; --to) {
        if (ends(p[to - 1])) return to - 1;
    }
    return text.npos;
}

// The start of the line that holds offset at, no earlier than from. The last
// line end before at is whole before it: an LF that follows a CR is later.
template <typename Unit>
std::size_t LineStart(std::basic_string_view<Unit> lines, std::size_t from, std::size_t at) {
    const std::size_t end = LastLineEnd(lines, from, at);
    return end == lines.npos ? from : end + 1;
}

// The line that ends where the line at start begins, with start moved to
// where it begins; nothing before the first line.
template <typename Unit>
std::optional<std::basic_string_view<Unit>> LineBefore(std::basic_string_view<Unit> text,
                                                       std::size_t& start) {
    if (start == 0) return std::nullopt;
    std::size_t end = start - 1;
    if (end > 0 && text[end] == Unit{'\n'} && text[end - 1] == Unit{'\r'}) --end;
    start = LineStart(text, 0, end);
    return text.substr(start, end - start);
}

template <typename Unit>
bool IsBlankLine(std::basic_string_view<Unit> line) {
    return std::all_of(line.begin(), line.end(),
                       [](Unit unit) { return unit == Unit{' '} || unit == Unit{'\t'}; });
}

template <typename Unit>
bool NamesEveryNewPart(std::basic_string_view<Unit> line) {
    const auto same = [](Unit unit, char ascii) { return unit == static_cast<Unit>(ascii); };
    return std::all_of(
        BuiltInPartNames.begin(), BuiltInPartNames.end(), [&](std::string_view name) {
            return std::search(line.begin(), line.end(), name.begin(), name.end(), same) !=
                   line.end();
        });
}

// Whether the lines before the line at start list the new parts already:
// the line right before it, or the one before a blank line there, names
// them all, as the list and the blank line the patch inserts do.
template <typename Unit>
bool ListedBefore(std::basic_string_view<Unit> text, std::size_t start) {
    std::optional<std::basic_string_view<Unit>> line = LineBefore(text, start);
    if (line && IsBlankLine(*line)) line = LineBefore(text, start);
    return line && NamesEveryNewPart(*line);
}

// The version line in three: what stays before the digit that becomes "1",
// that digit, and the blanks and tabs after it, which stay too. A line that
// does not end in a version has nothing to replace.
template <typename Unit>
struct VersionCut {
    std::basic_string_view<Unit> before, replaced, after;
};

// Whether text ends in a device file version: 1.6N.NN.
template <typename Unit>
bool EndsInVersion(std::basic_string_view<Unit> text) {
    constexpr std::string_view Form = "1.6#.##";
    if (text.size() < Form.size()) return false;
    return std::equal(Form.begin(), Form.end(), text.end() - Form.size(), [](char form, Unit unit) {
        const int code = CodeOf(unit);
        return form == '#' ? code >= '0' && code <= '9' : code == form;
    });
}

template <typename Unit>
VersionCut<Unit> CutVersionLine(std::basic_string_view<Unit> line) {
    constexpr Unit Blanks[] = {' ', '\t'};
    const std::size_t last = line.find_last_not_of(std::basic_string_view<Unit>(Blanks, 2));
    if (last == line.npos || !EndsInVersion(line.substr(0, last + 1))) return {line, {}, {}};
    return {line.substr(0, last), line.substr(last, 1), line.substr(last + 1)};
}

// The text of a readme's units: all of them but a Ctrl-Z at the very end,
// the DOS end-of-file mark, which the rewrite keeps as its last unit.
template <typename Unit>
std::basic_string_view<Unit> TextOf(std::basic_string_view<Unit> units) {
    const bool marked = !units.empty() && units.back() == Unit{CtrlZ[0]};
    return marked ? units.substr(0, units.size() - 1) : units;
}

// The line rules: the text's lines with their edits, each ended with the
// rewrite's line end, into a writer of the text's code units.
template <typename Writer>
class LineEditor {
public:
    using Unit = typename Writer::Unit;
    using Text = std::basic_string_view<Unit>;

    LineEditor(Writer& out, std::vector<ReadmeEdit>& edits) : out_(out), edits_(edits) {}

    // The first lines one by one for the version line, then the complete
    // lines in long runs, and one by one only a last line that lacks its
    // line end.
    void PutText(Text text) {
        text_ = text;
        for (std::size_t at = 0, number = 0; at < text.size();) {
            if (number >= VersionLineNumber) {
                // The complete lines end where the line holding the end starts.
                const std::size_t end = LineStart(text, at, text.size());
                PutLines(text.substr(at, end - at));
                at = end;
                if (at == text.size()) return;
            }
            const Line<Unit> line = NextLine(text, at);
            if (number == 0) ChooseLineEnd(text, line.text.size());
            PutLine(line, ++number == VersionLineNumber);
        }
    }

private:
    // LF alone for a readme that has an LF and no CR at all: its first line
    // ends in an LF and no CR follows. Told by the first line, an ordinary
    // readme is not searched through for a CR.
    void ChooseLineEnd(Text text, std::size_t firstEnd) {
        const bool lf = firstEnd < text.size() && text[firstEnd] == Unit{'\n'} &&
                        text.find(Unit{'\r'}, firstEnd) == Text::npos;
        lineEnd_ = lf ? "\n" : "\r\n";
    }

    // The list of the new parts before line, a line of the text, unless the
    // lines before it list them already.
    void PutDeviceList(Text line) {
        if (ListedBefore(text_, static_cast<std::size_t>(line.data() - text_.data()))) {
            edits_.push_back(ReadmeEdit::DeviceListFound);
            return;
        }
        out_.PutAscii(DeviceListLine);
        out_.PutAscii(lineEnd_);
        out_.PutAscii(" ");
        out_.PutAscii(lineEnd_);
        edits_.push_back(ReadmeEdit::DeviceListInserted);
    }

    // A version cannot end in the anchor's name, so the line names the
    // anchor as well after the edit.
    void PutVersionLine(Line<Unit> line) {
        const VersionCut<Unit> cut = CutVersionLine(line.text);
        const bool left = cut.replaced.empty();
        const bool kept = !left && cut.replaced[0] == Unit{'1'};
        edits_.push_back(left   ? ReadmeEdit::VersionLineLeft
                         : kept ? ReadmeEdit::VersionKept
                                : ReadmeEdit::VersionPatched);
        if (line.anchor != Text::npos) PutDeviceList(line.text);
        out_.Put(cut.before);
        if (!left) out_.PutAscii("1");
        out_.Put(cut.after);
    }

    // One line with the rewrite's line end, after the device list if it
    // names the anchor.
    void PutLine(Line<Unit> line, bool isVersionLine) {
        if (isVersionLine) {
            PutVersionLine(line);
        } else {
            if (line.anchor != Text::npos) PutDeviceList(line.text);
            out_.Put(line.text);
        }
        out_.PutAscii(lineEnd_);
    }

    // Writes lines from written up to the start of the line that holds the
    // anchor at offset anchor, then the device list; returns that start.
    std::size_t PutDeviceListBefore(Text lines, std::size_t written, std::size_t anchor) {
        const std::size_t start = LineStart(lines, written, anchor);
        out_.Put(lines.substr(written, start - written));
        PutDeviceList(lines.substr(start));
        return start;
    }

    // Copies complete lines, none of them the version line, with their
    // edits: with CR LF line ends, a CR without its LF gets one and an LF
    // without its CR gets one, and the device list goes before each line
    // that names the anchor. Everything else is written as it is.
    void PutLines(Text lines) {
        // A readme that keeps LF line ends has no CR to pair.
        const int pairs = lineEnd_.size() == 2 ? 1 : 0;
        const auto work = [pairs](auto a, auto b, auto c) {
            return (pairs & (Is(a, '\r') ^ Is(b, '\n'))) | IsAnchorTail(a, b, c);
        };
        // An LF is marked at the unit before it, and the first has none.
        if (pairs && !lines.empty() && lines[0] == Unit{'\n'}) out_.PutAscii("\r");
        std::size_t written = 0;
        for (std::size_t at = FindMarked(lines, 0, work); at < lines.size();
             at = FindMarked(lines, at, work)) {
            if (lines[at] == Unit{'\r'} || lines[at + 1] == Unit{'\n'}) {
                out_.Put(lines.substr(written, at + 1 - written));
                out_.PutAscii(lines[at] == Unit{'\r'} ? "\n" : "\r");
                written = ++at;
            } else if (at >= AnchorTailStart && AnchorAt(lines, at - AnchorTailStart)) {
                written = PutDeviceListBefore(lines, written, at - AnchorTailStart);
                // On to the unit before the line's end, where an LF is marked.
                at = FindLineEnd(lines, at) - 1;
            } else {
                ++at;
            }
        }
        out_.Put(lines.substr(written));
    }

    Writer& out_;
    std::vector<ReadmeEdit>& edits_;
    Text text_;
    std::string_view lineEnd_ = "\r\n";
};

// The edited text, then the end-of-file mark if the units end in one.
template <typename Writer>
void PutEditedUnits(std::basic_string_view<typename Writer::Unit> units, Writer& out,
                    std::vector<ReadmeEdit>& edits) {
    const auto text = TextOf(units);
    LineEditor<Writer>(out, edits).PutText(text);
    if (text.size() < units.size()) out.PutAscii(CtrlZ);
}

// The version line (the third) of a readme's units, or empty.
template <typename Unit>
std::basic_string_view<Unit> VersionLineIn(std::basic_string_view<Unit> units) {
    const std::basic_string_view<Unit> text = TextOf(units);
    std::size_t at = 0;
    for (std::uint64_t number = 1; at < text.size(); ++number) {
        const Line<Unit> line = NextLine(text, at);
        if (number == VersionLineNumber) return line.text;
    }
    return {};
}

}  // namespace

FileResult WriteEditedLines(const FileContent& saved, ByteSink& out,
                            std::vector<ReadmeEdit>& edits) {
    const std::string_view bytes = saved.Bytes();
    const ReadmeEncoding encoding = EncodingOf(bytes);
    // The run looks at the copy's form before it begins the rewrite. The
    // content names no file: the caller knows which one it is.
    if (!IsEditable(bytes)) {
        return FileResult::Failure({FileOperation::Edit, {}, 0, {}, OwnFinding::Uneditable});
    }
    if (encoding == ReadmeEncoding::EightBit) {
        EightBitWriter writer(out, saved);
        PutEditedUnits(bytes, writer, edits);
        return writer.Finish();
    }
    Utf16Writer writer(out, encoding);
    writer.PutMark();
    const std::u16string units = Utf16Units(bytes, encoding);
    PutEditedUnits(std::u16string_view(units), writer, edits);
    return writer.Finish();
}

bool IsPatchedAlready(const std::vector<ReadmeEdit>& edits) {
    const auto has = [&](ReadmeEdit edit) {
        return std::find(edits.begin(), edits.end(), edit) != edits.end();
    };
    return has(ReadmeEdit::DeviceListFound) && !has(ReadmeEdit::DeviceListInserted) &&
           !has(ReadmeEdit::VersionPatched);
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

std::string ReadVersionLine(std::string_view readme) {
    const ReadmeEncoding encoding = EncodingOf(readme);
    switch (encoding) {
        case ReadmeEncoding::EightBit: return std::string(VersionLineIn(readme));
        case ReadmeEncoding::Utf32: return {};
        case ReadmeEncoding::Utf16LittleEndian:
        case ReadmeEncoding::Utf16BigEndian: break;
    }
    const std::u16string units = Utf16Units(readme, encoding);
    return Utf8Of(VersionLineIn(std::u16string_view(units)));
}

}  // namespace pk2
