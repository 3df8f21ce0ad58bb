// What every file layer backend shares.
#include "file_system.h"

namespace pk2 {

std::string TemporaryPathFor(const std::string& path) { return path + ".tmp"; }

FileResult ReadExactly(InputFile& file, const std::string& path, std::string& content) {
    const auto changed = [&] {
        return FileResult::Failure({"read", path, 0, "the file changed while it was read"});
    };
    for (std::size_t filled = 0; filled < content.size();) {
        std::size_t delivered = 0;
        FileResult read = file.Read(content.data() + filled, content.size() - filled, delivered);
        if (!read.ok) return read;
        if (delivered == 0) return changed();
        filled += delivered;
    }
    // One byte more asks the file whether it has grown.
    char beyondEnd = 0;
    std::size_t delivered = 0;
    FileResult read = file.Read(&beyondEnd, 1, delivered);
    if (!read.ok) return read;
    return delivered == 0 ? FileResult::Success() : changed();
}

}  // namespace pk2
