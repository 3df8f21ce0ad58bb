// The few fields of the device file's header that the patch depends on,
// decoded from its first bytes, and the number formats of version texts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pk2 {

struct DeviceFileHeader {
    // Stored unsigned; values of 2^31 and above are held as two's complement.
    std::int32_t versionMajor = 0;
    std::int32_t versionMinor = 0;
    std::int32_t versionRevision = 0;
    // 1-based position of the parts count. The notes length before it is a
    // variable-length number, so the position can lie far into the file.
    std::uint64_t partsCountPos = 0;
    std::int32_t partsCount = 0;
    std::string versionText;
    // False when the notes length runs past five bytes or past the end of the
    // file; partsCountPos and partsCount are then 0 and mean nothing.
    bool notesLengthReadable = false;
};

// Little-endian value at 1-based position p; bytes beyond the end count as 0,
// and position 0 gives 0.
std::uint32_t ReadDword(std::string_view bytes, std::uint64_t p);
std::uint8_t ReadByte(std::string_view bytes, std::uint64_t p);

// The two number formats of version texts: plain decimal, and decimal padded
// with a leading zero to at least two digits.
std::string DecimalText(std::int32_t n);
std::string TwoDigitText(std::int32_t n);

DeviceFileHeader DecodeHeader(std::string_view content);

}  // namespace pk2
