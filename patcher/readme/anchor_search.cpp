// The anchor's name ends in "933", which is rare in readmes and has no
// letters, so one pass finds every place it may end in any letter case.
#include "anchor_search.h"

#include <algorithm>

namespace pk2 {
namespace {

constexpr int UpperAscii(int c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

}  // namespace

template <typename Unit>
bool AnchorAt(std::basic_string_view<Unit> text, std::size_t at) {
    if (at > text.size() || text.size() - at < AnchorPart.size()) return false;
    const std::basic_string_view<Unit> window = text.substr(at, AnchorPart.size());
    return std::equal(window.begin(), window.end(), AnchorPart.begin(),
                      [](Unit a, char b) { return UpperAscii(CodeOf(a)) == b; });
}

template <typename Unit>
std::size_t FindAnchor(std::basic_string_view<Unit> text, std::size_t from) {
    const auto endsTail = [](auto a, auto b, auto c) { return IsAnchorTail(a, b, c); };
    for (std::size_t at = from + AnchorTailStart;; ++at) {
        at = FindMarked(text, at, endsTail);
        if (at == text.size()) return text.npos;
        if (AnchorAt(text, at - AnchorTailStart)) return at - AnchorTailStart;
    }
}

template bool AnchorAt(std::string_view, std::size_t);
template bool AnchorAt(std::u16string_view, std::size_t);
template std::size_t FindAnchor(std::string_view, std::size_t);
template std::size_t FindAnchor(std::u16string_view, std::size_t);

}  // namespace pk2
