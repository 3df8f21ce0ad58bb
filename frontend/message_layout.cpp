// Message box texts: their line breaks, and the breaks of words too wide
// for a box, measured in the font message boxes use.
#include "message_layout.h"

#include <algorithm>
#include <cstddef>

#include "windows_api.h"
#include "windows_text.h"

namespace {

// A screen context with the message box font selected, for measuring.
class MessageFontContext {
public:
    MessageFontContext() : context_(GetDC(nullptr)) {
        NONCLIENTMETRICSW metrics{};
        // The size without the field that Windows XP does not know.
        metrics.cbSize = offsetof(NONCLIENTMETRICSW, iPaddedBorderWidth);
        if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, metrics.cbSize, &metrics, 0)) {
            font_ = CreateFontIndirectW(&metrics.lfMessageFont);
        }
        if (font_) previous_ = SelectObject(context_, font_);
    }
    ~MessageFontContext() {
        if (font_) {
            SelectObject(context_, previous_);
            DeleteObject(font_);
        }
        ReleaseDC(nullptr, context_);
    }
    MessageFontContext(const MessageFontContext&) = delete;
    MessageFontContext& operator=(const MessageFontContext&) = delete;

    // How many characters of text, from its start, fit into width pixels;
    // all of them where the text cannot be measured, which leaves it as it is.
    std::size_t Fitting(std::wstring_view text, int width) const {
        int fit = 0;
        SIZE size{};
        const bool measured = GetTextExtentExPointW(
            context_, text.data(), static_cast<int>(text.size()), width, &fit, nullptr, &size);
        return measured ? static_cast<std::size_t>(fit) : text.size();
    }

private:
    HDC context_;
    HFONT font_ = nullptr;
    HGDIOBJ previous_ = nullptr;
};

// Half the work area: a message box is a little wider than its widest line.
int WidestLine() {
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    return (work.right - work.left) / 2;
}

// The word in lines that each fit into width, broken after its last fitting
// backslash, or after its last fitting character where none is.
std::wstring BrokenWord(std::wstring_view word, const MessageFontContext& font, int width) {
    std::wstring lines;
    while (font.Fitting(word, width) < word.size()) {
        const std::size_t fit = std::max<std::size_t>(font.Fitting(word, width), 1);
        const std::size_t backslash = word.substr(0, fit).rfind(L'\\');
        const std::size_t cut =
            backslash == std::wstring_view::npos || backslash == 0 ? fit : backslash + 1;
        lines.append(word.substr(0, cut)).push_back(L'\r');
        word.remove_prefix(cut);
    }
    return lines.append(word);
}

}  // namespace

std::wstring BoxText(std::string_view text) {
    std::wstring shown = pk2::ToUtf16Lenient(text);
    std::replace(shown.begin(), shown.end(), L'\n', L'\r');
    return shown;
}

std::wstring FittedToScreen(const std::wstring& text) {
    const MessageFontContext font;
    const int width = WidestLine();
    std::wstring fitted;
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t end = std::min(text.find_first_of(L" \r", start), text.size());
        const std::wstring_view word = std::wstring_view(text).substr(start, end - start);
        const bool isLong = font.Fitting(word, width) < word.size();
        // The blanks beside a long word become line breaks.
        if (isLong && !fitted.empty() && fitted.back() == L' ') fitted.back() = L'\r';
        fitted += isLong ? BrokenWord(word, font, width) : std::wstring(word);
        if (end == text.size()) break;
        fitted.push_back(isLong && text[end] == L' ' ? L'\r' : text[end]);
        start = end + 1;
    }
    return fitted;
}
