// Reading the device file's version.
#include "device_version.h"

#include <cstdlib>

namespace pk2 {
namespace {

// Reads three little-endian 32-bit numbers from the front of the file and joins them into a text:
// 1, 2 and 0 become "1.02.00". Digits pads before it adds the sign, so -5 gives "-05", and works
// in 64 bits so that -2^31 can be negated.
std::string Digits(std::int32_t n, std::size_t minimumDigits) {
    const std::int64_t wide = n;
    std::string digits = std::to_string(std::llabs(wide));
    if (digits.size() < minimumDigits) digits.insert(0, minimumDigits - digits.size(), '0');
    return wide < 0 ? "-" + digits : digits;
}

// The little-endian number at offset; bytes beyond the end count as 0.
std::int32_t NumberAt(std::string_view bytes, std::size_t offset) {
    std::uint32_t value = 0;
    // The test lowers i before the body runs, so the index goes 3, 2, 1, 0.
    for (std::size_t i = 4; i-- > 0;) {
        const std::size_t at = offset + i;
        value = (value << 8) | (at < bytes.size() ? static_cast<std::uint8_t>(bytes[at]) : 0u);
    }
    return static_cast<std::int32_t>(value);
}

}  // namespace

std::string DecimalText(std::int32_t n) { return Digits(n, 1); }

std::string TwoDigitText(std::int32_t n) { return Digits(n, 2); }

DeviceFileVersion ReadVersion(std::string_view bytes) {
    DeviceFileVersion version{NumberAt(bytes, 0), NumberAt(bytes, 4), NumberAt(bytes, 8), {}};
    version.text = DecimalText(version.major) + "." + TwoDigitText(version.minor) + "." +
                   TwoDigitText(version.revision);
    return version;
}

}  // namespace pk2
