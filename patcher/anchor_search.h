// Finding the anchor part's name in readme lines of many megabytes at memory
// speed: a pass that compares whole blocks of bytes at once finds the few
// places where the name may end, and only those are compared in full.
#pragma once

#include <cstddef>
#include <string_view>

namespace pk2 {

// True when the anchor's name, in any letter case, begins at offset at of text.
bool AnchorAt(std::string_view text, std::size_t at);

// The offset of the first occurrence of the anchor's name in any letter case
// at or after from, or std::string_view::npos.
std::size_t FindAnchor(std::string_view text, std::size_t from);

// The bytes beyond the end of a text, as marks sees them.
inline constexpr int PastTheEnd = -1;

// 1 when byte is c, else 0; for marks, which must not branch.
constexpr int Is(int byte, char c) { return byte == static_cast<unsigned char>(c); }

// The first offset i at or after from for which marks(text[i], text[i + 1],
// text[i + 2]) holds, with PastTheEnd for bytes beyond the end; text.size()
// when there is none. marks is evaluated for a whole block of offsets before
// any is tested, so that the compiler can compare many bytes at once: it must
// be a plain expression without branches.
template <typename Marks>
std::size_t FindMarked(std::string_view text, std::size_t from, Marks marks) {
    constexpr std::size_t Block = 64;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::size_t at = from;
    for (; at + Block + 2 <= size; at += Block) {
        unsigned char any = 0;
        for (std::size_t i = at; i < at + Block; ++i) {
            any |= static_cast<unsigned char>(marks(p[i], p[i + 1], p[i + 2]));
        }
        if (any != 0) break;
    }
    const auto byte = [&](std::size_t i) { return i < size ? int{p[i]} : PastTheEnd; };
    for (; at < size; ++at) {
        if (marks(int{p[at]}, byte(at + 1), byte(at + 2))) return at;
    }
    return size;
}

}  // namespace pk2
