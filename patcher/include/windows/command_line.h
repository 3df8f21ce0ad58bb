// The program's own command line as UTF-8 arguments, split the same way for
// both Windows programs.
#pragma once

#include <string>
#include <vector>

namespace pk2 {

// The arguments after the program's name; false, with error saying which
// argument, when one holds a character that has no UTF-8 form.
bool ReadCommandLine(std::vector<std::string>& arguments, std::string& error);

}  // namespace pk2
