// The program's own command line as UTF-8 arguments, split the same way for
// both Windows programs.
#include "command_line.h"

#include <string_view>

#include "windows_api.h"
#include "windows_text.h"

namespace pk2 {
namespace {

// The arguments of a command line, split at blanks outside quotes. A quote
// only opens or closes a quoted part and a backslash is always itself: no
// Windows name holds a quote, so cmd's "C:\Programmer v2\" is the folder
// C:\Programmer v2\, not C:\Programmer v2" followed by the rest of the line.
std::vector<std::wstring> SplitCommandLine(std::wstring_view line) {
    std::vector<std::wstring> words;
    std::wstring word;
    bool quoted = false;
    bool inWord = false;
    for (const wchar_t c : line) {
        if (c == L'"') {
            quoted = !quoted;
            inWord = true;
        } else if ((c == L' ' || c == L'\t') && !quoted) {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word.push_back(c);
            inWord = true;
        }
    }
    if (inWord) words.push_back(word);
    return words;
}

}  // namespace

bool ReadCommandLine(std::vector<std::string>& arguments, std::size_t& unreadable) {
    std::vector<std::wstring> words = SplitCommandLine(GetCommandLineW());
    arguments.clear();
    for (std::size_t i = 1; i < words.size(); ++i) {
        std::string text;
        if (!ToUtf8(words[i], text)) {
            unreadable = i;
            return false;
        }
        arguments.push_back(text);
    }
    return true;
}

}  // namespace pk2
