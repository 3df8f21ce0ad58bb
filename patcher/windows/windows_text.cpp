// UTF-8 and UTF-16 converted into each other by the system, refusing what
// has no exact counterpart instead of substituting a look-alike.
#include "windows_text.h"

#include "windows_api.h"

namespace pk2 {
namespace {

// UTF-16 writes a character above U+FFFF as a high surrogate followed by a low one, so U+1F600 is
// D83D DE00. Either half alone stands for no character.
bool IsHighSurrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Checked by hand: the flag that makes the system refuse lone surrogates is
// unknown to Windows XP.
bool HasLoneSurrogate(std::wstring_view wide) {
    for (std::size_t i = 0; i < wide.size(); ++i) {
        if (IsHighSurrogate(wide[i]) && i + 1 < wide.size() && IsLowSurrogate(wide[i + 1])) {
            // Steps over the low half of a good pair; otherwise the next turn would report it as a
            // lone one.
            ++i;
        } else if (IsHighSurrogate(wide[i]) || IsLowSurrogate(wide[i])) {
            // Reached by a high half at the end or before anything but a low half, and by a low
            // half with no high one before it.
            return true;
        }
    }
    return false;
}

// Checked by hand as well: the system's own check of UTF-8 is laxer on some
// versions (a lead byte without its continuation, overlong forms).
bool IsValidUtf8(std::string_view text) {
    // The loop has no step of its own: i moves on by the length of each sequence at the end of the
    // body.
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
        const unsigned char lead = byte(i);
        // Zero marks a byte that cannot begin a character: 0x80 to 0xBF only continue one, 0xC0
        // and 0xC1 could only begin overlong forms, and from 0xF5 on the value would pass
        // U+10FFFF.
        const std::size_t length = lead < 0x80   ? 1
                                   : lead < 0xC2 ? 0
                                   : lead < 0xE0 ? 2
                                   : lead < 0xF0 ? 3
                                   : lead < 0xF5 ? 4
                                                 : 0;
        // Checks the whole length first, so the loop below never reads past the end of a text that
        // was cut off.
        if (length == 0 || i + length > text.size()) return false;
        // The shift leaves the value bits of the lead byte: for length 3, 0x7F >> 3 is 0x0F. E2 82
        // AC thus starts with 2, becomes 0x82 and ends as 0x20AC.
        char32_t code = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) {
            if ((byte(i + k) & 0xC0) != 0x80) return false;
            code = (code << 6) | (byte(i + k) & 0x3F);
        }
        // The smallest value that needs each length, indexed by that length. E0 80 80 decodes to
        // 0, below 0x800, and is refused as overlong.
        const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        i += length;
    }
    return true;
}

std::string EncodedUtf8(std::wstring_view wide) {
    // The system refuses a length of zero, so an empty text is answered here.
    if (wide.empty()) return {};
    const int length = static_cast<int>(wide.size());
    // The first call only measures, the second fills the buffer. A failed measurement gives zero
    // and so an empty text.
    const int needed =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(needed > 0 ? needed : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, text.data(), needed, nullptr, nullptr);
    return text;
}

}  // namespace

bool ToUtf16(std::string_view text, std::wstring& wide) {
    wide.clear();
    if (text.empty()) return true;
    // A false result leaves wide empty, since it was cleared above; an empty text is a success.
    if (!IsValidUtf8(text)) return false;
    const int length = static_cast<int>(text.size());
    const int needed =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, nullptr, 0);
    if (needed <= 0) return false;
    wide.assign(static_cast<std::size_t>(needed), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, wide.data(), needed);
    return true;
}

bool ToUtf8(std::wstring_view wide, std::string& text) {
    text.clear();
    // The system would replace a lone surrogate instead of failing, so this check must come before
    // the conversion.
    if (HasLoneSurrogate(wide)) return false;
    text = EncodedUtf8(wide);
    return true;
}

std::wstring ToUtf16Lenient(std::string_view text) {
    if (text.empty()) return {};
    const int length = static_cast<int>(text.size());
    // With no flag and no check beforehand, malformed bytes do not make the call refuse the text,
    // so the result may not convert back to the same bytes.
    const int needed = MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(needed > 0 ? needed : 0), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), length, wide.data(), needed);
    return wide;
}

// Leaves out the surrogate check of ToUtf8, so a lone half does not stop it, but the text may not
// lead back to the same name.
std::string ToUtf8Lenient(std::wstring_view wide) { return EncodedUtf8(wide); }

}  // namespace pk2
