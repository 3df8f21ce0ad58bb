// Text from the files, made safe to show.
#include "printable_text.h"

namespace pk2 {
namespace {

// The length of the UTF-8 sequence at the start of text when it is well
// formed and stands for a printable character, else 0.
std::size_t PrintableLength(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead >= 0x20 && lead < 0x7F) return 1;
    const std::size_t length = lead >= 0xF8   ? 0
                               : lead >= 0xF0 ? 4
                               : lead >= 0xE0 ? 3
                               : lead >= 0xC0 ? 2
                                              : 0;
    if (length == 0 || text.size() < length) return 0;
    char32_t code = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        code = code << 6 | (byte(i) & 0x3F);
    }
    constexpr char32_t Least[] = {0, 0, 0x80, 0x800, 0x10000};
    const bool wellFormed =
        code >= Least[length] && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
    return wellFormed && code >= 0xA0 ? length : 0;
}

std::string Escaped(unsigned char byte) {
    if (byte == '\r') return "\\r";
    if (byte == '\n') return "\\n";
    if (byte == '\t') return "\\t";
    constexpr char Digits[] = "0123456789ABCDEF";
    return {'\\', 'x', Digits[byte >> 4], Digits[byte & 0xF]};
}

}  // namespace

std::string Printable(std::string_view text) {
    std::string shown;
    while (!text.empty()) {
        const std::size_t length = PrintableLength(text);
        if (length == 0) shown += Escaped(static_cast<unsigned char>(text[0]));
        shown.append(text.substr(0, length));
        text.remove_prefix(length == 0 ? 1 : length);
    }
    return shown;
}

}  // namespace pk2
