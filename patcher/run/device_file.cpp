// Reading the device file whole at the start of a run.
#include "device_file.h"

#include "names.h"

namespace pk2 {

DeviceFileRead ReadDeviceFile(FileSystem& files, const std::string& deviceFolder,
                              DeviceFileImage& image) {
    const std::string path = deviceFolder + std::string(DeviceFileName);
    if (!files.FileExists(path)) return {};
    FileContent content;
    FileResult read = files.ReadWholeFile(path, MaxDeviceFileBytes, content);
    if (!read.ok) return {true, read};
    image.byteCount = static_cast<std::int32_t>(content.size());
    image.content = std::move(content);
    return {true, read};
}

}  // namespace pk2
