// The device file as read once at the start of a run.
#pragma once

#include <cstdint>
#include <string>

#include "file_system.h"

namespace pk2 {

struct DeviceFileImage {
    FileContent content;         // every byte of the file, in file order
    std::int32_t byteCount = 0;  // the file's size as the read found it
};

// The largest device file the image can describe.
inline constexpr std::int64_t MaxDeviceFileBytes = INT32_MAX;

struct DeviceFileRead {
    bool present = false;  // a file stood at the path, so it was read
    FileResult read;       // how reading it went, when present
};

// Reads the device file, or a copy of it, at path whole into image when
// entry, what stands there, is a file (a hidden one too: a hidden copy in
// Saved is still compared). An absent or unreadable file leaves image as it
// was.
DeviceFileRead ReadDeviceFile(FileSystem& files, const std::string& path, const PathInfo& entry,
                              DeviceFileImage& image);

}  // namespace pk2
