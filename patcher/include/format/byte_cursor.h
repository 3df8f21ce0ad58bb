// Reads little-endian fields and length-prefixed strings from a byte span,
// front to back. Every read checks what is left, so nothing is read past the
// end, and the first failed read stops the cursor where it failed.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace pk2 {

// Bytes held in a few pieces one after another, read as one span: bytes
// that lie in one piece are a view into it, and only a run that crosses from
// one piece into the next is copied, into scratch kept as long as the rope.
// So a patched image can be read without a copy of the image it is made of.
class ByteRope {
public:
    static constexpr std::size_t MaxPieces = 8;

    ByteRope() = default;
    ByteRope(std::string_view bytes) { Append(bytes); }
    ByteRope(const std::string& bytes) : ByteRope(std::string_view(bytes)) {}

    // At most MaxPieces pieces.
    void Append(std::string_view piece) {
        starts_[count_] = size_;
        pieces_[count_++] = piece;
        size_ += piece.size();
    }

    std::uint64_t size() const { return size_; }
    std::span<const std::string_view> pieces() const { return {pieces_.data(), count_}; }

    // Bytes [from, from + count), which must lie within the rope.
    std::string_view Bytes(std::uint64_t from, std::uint64_t count) const {
        if (count == 0) return {};
        std::size_t piece = hint_;
        if (from < starts_[piece] || from >= starts_[piece] + pieces_[piece].size()) {
            for (piece = 0; from >= starts_[piece] + pieces_[piece].size(); ++piece) {
            }
            hint_ = piece;
        }
        const std::uint64_t at = from - starts_[piece];
        if (at + count <= pieces_[piece].size()) return pieces_[piece].substr(at, count);
        std::string& copy = scratch_.emplace_back(pieces_[piece].substr(at));
        for (++piece; copy.size() < count; ++piece) {
            copy += pieces_[piece].substr(0, count - copy.size());
        }
        return copy;
    }

    // Whether the rope holds exactly bytes.
    bool Holds(std::string_view bytes) const {
        if (bytes.size() != size_) return false;
        for (std::size_t i = 0; i < count_; ++i) {
            if (bytes.substr(starts_[i], pieces_[i].size()) != pieces_[i]) return false;
        }
        return true;
    }

    std::string Joined() const {
        std::string bytes;
        for (std::string_view piece : pieces()) bytes += piece;
        return bytes;
    }

private:
    std::array<std::string_view, MaxPieces> pieces_{};
    std::array<std::uint64_t, MaxPieces> starts_{};
    std::size_t count_ = 0;
    std::uint64_t size_ = 0;
    mutable std::size_t hint_ = 0;
    mutable std::deque<std::string> scratch_;
};

enum class CursorFault { None, PastEnd, LengthTooLong };

class ByteCursor {
public:
    explicit ByteCursor(ByteRope bytes) : bytes_(std::move(bytes)) {}

    std::uint64_t offset() const { return offset_; }
    std::uint64_t left() const { return bytes_.size() - offset_; }
    CursorFault fault() const { return fault_; }
    // The bytes read since offset from.
    std::string_view Since(std::uint64_t from) const { return bytes_.Bytes(from, offset_ - from); }

    // Each read returns false, and every later one too, once one has failed.
    bool Take(std::uint64_t count, std::string_view& bytes) {
        if (fault_ != CursorFault::None) return false;
        if (count > left()) return Fail(CursorFault::PastEnd);
        bytes = bytes_.Bytes(offset_, count);
        offset_ += count;
        return true;
    }

    bool Skip(std::uint64_t count) {
        std::string_view skipped;
        return Take(count, skipped);
    }

    template <typename Unsigned>
    bool Number(Unsigned& value) {
        std::string_view bytes;
        if (!Take(sizeof(Unsigned), bytes)) return false;
        value = 0;
        for (std::size_t i = sizeof(Unsigned); i-- > 0;) {
            value = static_cast<Unsigned>((value << 8) | static_cast<std::uint8_t>(bytes[i]));
        }
        return true;
    }

    // A length stored 7 bits a byte, low bits first, a set top bit meaning
    // another byte follows; at most five bytes.
    bool Length(std::uint64_t& value) {
        value = 0;
        for (int i = 0; i < MaxLengthBytes; ++i) {
            std::uint8_t byte = 0;
            if (!Number(byte)) return false;
            value |= static_cast<std::uint64_t>(byte & 0x7F) << (7 * i);
            if ((byte & 0x80) == 0) return true;
        }
        return Fail(CursorFault::LengthTooLong);
    }

    // A length, then that many bytes.
    bool String(std::string_view& text) {
        std::uint64_t length = 0;
        return Length(length) && Take(length, text);
    }

private:
    static constexpr int MaxLengthBytes = 5;

    bool Fail(CursorFault fault) {
        fault_ = fault;
        return false;
    }

    ByteRope bytes_;
    std::uint64_t offset_ = 0;
    CursorFault fault_ = CursorFault::None;
};

}  // namespace pk2
