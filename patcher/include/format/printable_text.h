// Text read from the files (a part's name, a readme line, a folder name) as
// a message shows it.
#pragma once

#include <string>
#include <string_view>

namespace pk2 {

// The text as one line a terminal or a window shows as it is: control bytes
// and bytes that are not UTF-8 become escapes such as \x00 or \n, so that
// what a file holds cannot break the line or drive the terminal. Text in any
// script stays as it is.
std::string Printable(std::string_view text);

}  // namespace pk2
