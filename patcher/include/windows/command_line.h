// The program's own command line as UTF-8 arguments, split the same way for
// both Windows programs.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace pk2 {

// The arguments after the program's name; false, with unreadable the number
// (from 1) of the first argument that holds a character with no UTF-8 form.
bool ReadCommandLine(std::vector<std::string>& arguments, std::size_t& unreadable);

}  // namespace pk2
