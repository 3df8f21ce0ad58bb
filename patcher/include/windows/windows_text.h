// The program's text is UTF-8; the Windows API's is UTF-16. These two
// conversions are the only way between them, and they are exact or fail.
#pragma once

#include <string>
#include <string_view>

namespace pk2 {

// False, with wide left empty, when text is not valid UTF-8.
bool ToUtf16(std::string_view text, std::wstring& wide);

// False, with text left empty, when wide holds a lone surrogate, which no
// UTF-8 text can stand for.
bool ToUtf8(std::wstring_view wide, std::string& text);

// ToUtf16 for text that is only shown, where a byte that is not UTF-8 shows
// as U+FFFD rather than hiding the whole text.
std::wstring ToUtf16Lenient(std::string_view text);

// ToUtf8 for text that the system made (its messages, window texts), where a
// lone surrogate becomes U+FFFD rather than losing the whole text.
std::string ToUtf8Lenient(std::wstring_view wide);

}  // namespace pk2
