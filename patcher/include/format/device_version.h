// The version at the head of the device file, as the programmer's About box
// shows it, and the number formats of version texts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pk2 {

// Three 32-bit numbers, stored unsigned; values of 2^31 and above are held
// as two's complement.
struct DeviceFileVersion {
    std::int32_t major = 0;
    std::int32_t minor = 0;
    std::int32_t revision = 0;
    std::string text;  // major.minor.revision, the last two of two digits at least
};

// The bytes that hold the version.
inline constexpr std::uint64_t VersionBytes = 12;

// The version in the first VersionBytes of bytes. A file cut short reads as
// if it went on with zero bytes, so that what it does hold can be shown.
DeviceFileVersion ReadVersion(std::string_view bytes);

// The two number formats of version texts: plain decimal, and decimal padded
// with a leading zero to at least two digits.
std::string DecimalText(std::int32_t n);
std::string TwoDigitText(std::int32_t n);

}  // namespace pk2
