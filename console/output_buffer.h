// What is written to a standard stream, gathered and handed on at each
// flush, whole, to the platform's own write; the system's code of a write
// that fails is kept, and what follows it is dropped, so that the end of the
// run can report it.
#pragma once

#include <streambuf>
#include <string>
#include <string_view>

namespace pk2 {

class OutputBuffer : public std::streambuf {
public:
    ~OutputBuffer() override = default;
    bool failed() const { return failed_; }
    // The system's code for the write that failed.
    int error() const { return error_; }

protected:
    // Writes all of bytes; false, with the system's code in error, when the
    // system refused.
    virtual bool WriteOut(std::string_view bytes, int& error) = 0;

    int_type overflow(int_type c) override {
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            pending_.push_back(traits_type::to_char_type(c));
        }
        return traits_type::not_eof(c);
    }

    std::streamsize xsputn(const char* text, std::streamsize count) override {
        pending_.append(text, static_cast<std::size_t>(count));
        return count;
    }

    int sync() override {
        if (!failed_ && !pending_.empty()) failed_ = !WriteOut(pending_, error_);
        pending_.clear();
        return failed_ ? -1 : 0;
    }

private:
    std::string pending_;
    bool failed_ = false;
    int error_ = 0;
};

}  // namespace pk2
