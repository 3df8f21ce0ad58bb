// The anchor's name ends in "933", which is rare in readmes and has no
// letters, so one pass finds every place it may end in any letter case.
#include "anchor_search.h"

#include <algorithm>

#include "names.h"

namespace pk2 {
namespace {

constexpr char UpperAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

constexpr std::size_t TailLength = 3;
constexpr std::string_view Tail = AnchorPart.substr(AnchorPart.size() - TailLength);

}  // namespace

bool AnchorAt(std::string_view text, std::size_t at) {
    if (at > text.size() || text.size() - at < AnchorPart.size()) return false;
    const std::string_view window = text.substr(at, AnchorPart.size());
    return std::equal(window.begin(), window.end(), AnchorPart.begin(),
                      [](char a, char b) { return UpperAscii(a) == b; });
}

std::size_t FindAnchor(std::string_view text, std::size_t from) {
    const auto endsTail = [](auto a, auto b, auto c) {
        return Is(a, Tail[0]) & Is(b, Tail[1]) & Is(c, Tail[2]);
    };
    constexpr std::size_t TailStart = AnchorPart.size() - TailLength;
    for (std::size_t at = from + TailStart;; ++at) {
        at = FindMarked(text, at, endsTail);
        if (at == text.size()) return std::string_view::npos;
        if (AnchorAt(text, at - TailStart)) return at - TailStart;
    }
}

}  // namespace pk2
