// Text from the files as a message shows it: printable characters of any
// script as they are, everything else as an escape.
#include "printable_text.h"

#include <gtest/gtest.h>

namespace pk2::test {
namespace {

TEST(PrintableText, KeepsPrintableCharactersAndEscapesTheRest) {
    struct Case {
        const char* text;
        const char* shown;
    };
    const Case cases[] = {
        {"PIC16F1933 ~", "PIC16F1933 ~"},
        {"a\r\n\tb\x01\x7F", "a\\r\\n\\tb\\x01\\x7F"},
        {"\xC2\xA0\xC3\xA9", "\xC2\xA0\xC3\xA9"},                  // U+00A0, U+00E9
        {"\xC2\x85", "\\xC2\\x85"},                                // U+0085, a control
        {"\xE0\xA4\x84\xE2\x82\xAC", "\xE0\xA4\x84\xE2\x82\xAC"},  // U+0904, U+20AC
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},                  // U+1F600
        {"\xC0\xAF", "\\xC0\\xAF"},                                // overlong
        {"\xE0\x80\xAF", "\\xE0\\x80\\xAF"},                       // overlong
        {"\xED\xA0\x80", "\\xED\\xA0\\x80"},                       // a surrogate
        {"\xED\xBF\xBF", "\\xED\\xBF\\xBF"},                       // the last surrogate
        {"\xED\x9F\xBF\xEE\x80\x80", "\xED\x9F\xBF\xEE\x80\x80"},  // U+D7FF, U+E000
        {"\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},              // past U+10FFFF
        {"\xF8\x88\x80\x80\x80", "\\xF8\\x88\\x80\\x80\\x80"},     // no such length
        {"\xE2\x82", "\\xE2\\x82"},                                // cut short
        {"\xE2(\xAC", "\\xE2(\\xAC"},                              // not a continuation
    };
    for (const Case& c : cases) EXPECT_EQ(Printable(c.text), c.shown) << c.text;
}

}  // namespace
}  // namespace pk2::test
