// Finding the anchor part's name in readme lines of many megabytes at memory
// speed: a pass that compares whole blocks of code units at once finds the
// few places where the name may end, and only those are compared in full.
// The same search serves 8-bit text (char) and UTF-16 text (char16_t).
#pragma once

#include <cstddef>
#include <string_view>
#include <type_traits>

#include "patch_description.h"

namespace pk2 {

// True when the anchor's name, in any ASCII letter case, begins at offset at
// of text.
template <typename Unit>
bool AnchorAt(std::basic_string_view<Unit> text, std::size_t at);

// The offset of the first occurrence of the anchor's name in any ASCII
// letter case at or after from, or npos.
template <typename Unit>
std::size_t FindAnchor(std::basic_string_view<Unit> text, std::size_t from);

// The units beyond the end of a text, as marks sees them.
inline constexpr int PastTheEnd = -1;

// 1 when unit is c, else 0; for marks, which must not branch.
constexpr int Is(int unit, char c) { return unit == static_cast<unsigned char>(c); }

// Where the last three units of the anchor's name start in it: they are
// looked for first, being digits rare in readmes.
inline constexpr std::size_t AnchorTailStart = AnchorPart.size() - 3;

// The tail is compared as it is, while the name matches in any letter case:
// the tail must read the same in every case.
constexpr bool AnchorTailHasNoLetters() {
    for (char c : AnchorPart.substr(AnchorTailStart)) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return false;
    }
    return true;
}
static_assert(AnchorTailHasNoLetters());

// 1 when a, b and c are the last three units of the anchor's name; for marks.
constexpr int IsAnchorTail(int a, int b, int c) {
    return Is(a, AnchorPart[AnchorTailStart]) & Is(b, AnchorPart[AnchorTailStart + 1]) &
           Is(c, AnchorPart[AnchorTailStart + 2]);
}

// A unit's value, never negative; as narrow as the unit, so that a block of
// units is compared as many lanes at once.
template <typename Unit>
constexpr std::make_unsigned_t<Unit> CodeOf(Unit unit) {
    return static_cast<std::make_unsigned_t<Unit>>(unit);
}

// The first offset i at or after from for which marks(text[i], text[i + 1],
// text[i + 2]) holds, with PastTheEnd for units beyond the end; text.size()
// when there is none. marks is evaluated for a whole block of offsets before
// any is tested, so that the compiler can compare many units at once: it must
// be a plain expression without branches.
template <typename Unit, typename Marks>
std::size_t FindMarked(std::basic_string_view<Unit> text, std::size_t from, Marks marks) {
    constexpr std::size_t Block = 64;
    const Unit* p = text.data();
    const std::size_t size = text.size();
    std::size_t at = from;
    for (; at + Block + 2 <= size; at += Block) {
        unsigned char any = 0;
        for (std::size_t i = at; i < at + Block; ++i) {
            any |=
                static_cast<unsigned char>(marks(CodeOf(p[i]), CodeOf(p[i + 1]), CodeOf(p[i + 2])));
        }
        if (any != 0) break;
    }
    const auto unit = [&](std::size_t i) { return i < size ? int{CodeOf(p[i])} : PastTheEnd; };
    for (; at < size; ++at) {
        if (marks(int{CodeOf(p[at])}, unit(at + 1), unit(at + 2))) return at;
    }
    return size;
}

}  // namespace pk2
