// Decoding the device file's header.
#include "device_header.h"

#include <cstdlib>

#include "byte_cursor.h"

namespace pk2 {
namespace {

// Decodes the version and the parts count from the start of the device file. DecodeHeader takes
// fixed fields through ReadDword, whose positions are 1-based, but needs a zero-based ByteCursor
// to pass the variable-length notes prefix that decides where the parts count lies.
constexpr std::uint64_t NotesLengthOffset = 12;

// Widened first because the absolute value of -2^31 does not fit in 32 bits.
std::string Digits(std::int32_t n, std::size_t minimumDigits) {
    const std::int64_t wide = n;
    std::string digits = std::to_string(std::llabs(wide));
    if (digits.size() < minimumDigits) digits.insert(0, minimumDigits - digits.size(), '0');
    return wide < 0 ? "-" + digits : digits;
}

}  // namespace

std::uint32_t ReadDword(std::string_view bytes, std::uint64_t p) {
    // Without this test only the lowest byte would read as 0; the other three would come from
    // positions 1 to 3.
    if (p == 0) return 0;
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | ReadByte(bytes, p + i);
    return value;
}

std::uint8_t ReadByte(std::string_view bytes, std::uint64_t p) {
    if (p == 0 || p > bytes.size()) return 0;
    return static_cast<std::uint8_t>(bytes[p - 1]);
}

std::string DecimalText(std::int32_t n) { return Digits(n, 1); }

std::string TwoDigitText(std::int32_t n) { return Digits(n, 2); }

DeviceFileHeader DecodeHeader(std::string_view content) {
    DeviceFileHeader header;
    header.versionMajor = static_cast<std::int32_t>(ReadDword(content, 1));
    header.versionMinor = static_cast<std::int32_t>(ReadDword(content, 5));
    header.versionRevision = static_cast<std::int32_t>(ReadDword(content, 9));
    ByteCursor cursor(content);
    std::uint64_t notesLength = 0;
    header.notesLengthReadable = cursor.Skip(NotesLengthOffset) && cursor.Length(notesLength);
    // With a one-byte prefix and 5 bytes of notes, the cursor stands at 13 and the position is 13
    // + 5 + 4 + 1 = 23.
    if (header.notesLengthReadable) {
        // Past the length prefix come the notes, then one 32-bit value.
        header.partsCountPos = cursor.offset() + notesLength + 4 + 1;
        header.partsCount = static_cast<std::int32_t>(ReadDword(content, header.partsCountPos));
    }
    header.versionText = DecimalText(header.versionMajor) + "." +
                         TwoDigitText(header.versionMinor) + "." +
                         TwoDigitText(header.versionRevision);
    return header;
}

}  // namespace pk2
