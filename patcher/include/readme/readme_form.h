// How a readme's text is stored: its encoding, told by its byte-order mark,
// its line ends, and whether the line rules of the rewrite can edit it. The
// rewrite, the folder gates and --check all read the form here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pk2 {

// 8-bit text has no mark of its own; a UTF-8 mark is just its first bytes.
enum class ReadmeEncoding { EightBit, Utf16LittleEndian, Utf16BigEndian, Utf32 };

// The line ends a readme holds: CR LF, LF alone or CR alone throughout, more
// than one of these, or none at all.
enum class ReadmeLineEnds { CrLf, Lf, Cr, Mixed, None };

// Why the line rules cannot edit a readme, with its encoding and size in
// bytes; Editable when they can.
struct Uneditable {
    enum class Why { Editable, Utf32, OddSizedUtf16 };
    Why why = Why::Editable;
    ReadmeEncoding encoding = ReadmeEncoding::EightBit;
    std::uint64_t size = 0;
};

struct ReadmeForm {
    ReadmeEncoding encoding = ReadmeEncoding::EightBit;
    ReadmeLineEnds lineEnds = ReadmeLineEnds::None;  // None too where it cannot be edited
    Uneditable uneditable;
};

// As much of a readme's start as tells its encoding.
inline constexpr std::size_t EncodingMarkBytes = 4;

// The encoding that a readme's first bytes tell (all of them, or at least
// EncodingMarkBytes).
ReadmeEncoding EncodingOf(std::string_view head);

// Whether the line rules can edit a readme of this encoding and size.
Uneditable UneditableAs(ReadmeEncoding encoding, std::uint64_t size);

// Whether the line rules can edit a whole readme.
inline bool IsEditable(std::string_view bytes) {
    return UneditableAs(EncodingOf(bytes), bytes.size()).why == Uneditable::Why::Editable;
}

// The encoding, the line ends and whether it can be edited, of a whole readme.
ReadmeForm ReadReadmeForm(std::string_view bytes);

// The byte-order mark that starts a readme in a UTF-16 encoding.
std::string_view MarkOf(ReadmeEncoding encoding);

// The code units of a UTF-16 readme after its mark, in the machine's order; a
// last odd byte is left out.
std::u16string Utf16Units(std::string_view bytes, ReadmeEncoding encoding);

// Appends units to bytes in the byte order of a UTF-16 encoding.
void AppendUtf16(std::u16string_view units, ReadmeEncoding encoding, std::string& bytes);

// The halves of a character beyond U+FFFF in UTF-16, by a unit's value.
constexpr bool IsHighSurrogate(int code) { return code >= 0xD800 && code <= 0xDBFF; }
constexpr bool IsLowSurrogate(int code) { return code >= 0xDC00 && code <= 0xDFFF; }

// UTF-16 units as UTF-8 text, a lone surrogate as U+FFFD.
std::string Utf8Of(std::u16string_view units);

}  // namespace pk2
