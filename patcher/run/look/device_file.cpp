// Reading the device file whole at the start of a run.
#include "device_file.h"

namespace pk2 {

DeviceFileRead ReadDeviceFile(FileSystem& files, const std::string& path, const PathInfo& entry,
                              DeviceFileImage& image) {
    if (entry.kind != PathKind::File && entry.kind != PathKind::HiddenFile) return {};
    FileContent content;
    FileResult read = files.ReadWholeFile(path, MaxDeviceFileBytes, content);
    if (!read.ok) return {true, read};
    image.byteCount = static_cast<std::int32_t>(content.size());
    image.content = std::move(content);
    return {true, read};
}

}  // namespace pk2
