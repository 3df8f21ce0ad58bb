// What every file layer backend shares.
#include "file_system.h"

#include <vector>

namespace pk2 {

// Names temporary files and moves file content through InputFile and ByteSink in loops that accept
// short reads and hand the first failure straight back.
std::string TemporaryPathFor(const std::string& path) { return path + ".tmp"; }

FileResult ChangedWhileRead(const std::string& path) {
    return FileResult::Failure(
        {FileOperation::Read, path, 0, "the file changed while it was read"});
}

// The caller sizes content to the expected length beforehand; when that is 0, only the one-byte
// probe runs. A failure can leave content partly filled.
FileResult ReadExactly(InputFile& file, const std::string& path, std::string& content) {
    const auto changed = [&] { return ChangedWhileRead(path); };
    for (std::size_t filled = 0; filled < content.size();) {
        std::size_t delivered = 0;
        FileResult read = file.Read(content.data() + filled, content.size() - filled, delivered);
        if (!read.ok) return read;
        // A successful read of no bytes is the end of the file, here before content is full.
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

FileResult CopyRest(InputFile& from, ByteSink& to) {
    std::vector<char> buffer(1 << 16);
    for (;;) {
        std::size_t delivered = 0;
        FileResult result = from.Read(buffer.data(), buffer.size(), delivered);
        // At the end of input this returns the last read's success, so an empty rest succeeds
        // without a write.
        if (!result.ok || delivered == 0) return result;
        result = to.Write({buffer.data(), delivered});
        if (!result.ok) return result;
    }
}

}  // namespace pk2
