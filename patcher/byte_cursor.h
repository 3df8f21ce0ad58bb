// Reads little-endian fields and length-prefixed strings from a byte span,
// front to back. Every read checks what is left, so nothing is read past the
// end, and the first failed read stops the cursor where it failed.
#pragma once

#include <cstdint>
#include <string_view>

namespace pk2 {

enum class CursorFault { None, PastEnd, LengthTooLong };

class ByteCursor {
public:
    explicit ByteCursor(std::string_view bytes) : bytes_(bytes) {}

    std::uint64_t offset() const { return offset_; }
    std::uint64_t left() const { return bytes_.size() - offset_; }
    CursorFault fault() const { return fault_; }
    // The bytes read since offset from.
    std::string_view Since(std::uint64_t from) const { return bytes_.substr(from, offset_ - from); }

    // Each read returns false, and every later one too, once one has failed.
    bool Take(std::uint64_t count, std::string_view& bytes) {
        if (fault_ != CursorFault::None) return false;
        if (count > left()) return Fail(CursorFault::PastEnd);
        bytes = bytes_.substr(offset_, count);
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

    std::string_view bytes_;
    std::uint64_t offset_ = 0;
    CursorFault fault_ = CursorFault::None;
};

}  // namespace pk2
