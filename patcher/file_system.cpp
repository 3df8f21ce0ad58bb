// What every file layer backend shares.
#include "file_system.h"

namespace pk2 {

std::string TemporaryPathFor(const std::string& path) { return path + ".tmp"; }

}  // namespace pk2
