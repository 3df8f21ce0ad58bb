// The device file rewrite: the four built-in records go in just before the
// record of the anchor part, the revision becomes 1 and the parts count
// grows by 4. The rewrite is prepared here and put in place by the run.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "device_file.h"
#include "file_system.h"
#include "patch_host.h"
#include "run_state.h"

namespace pk2 {

// The 0-based offset of the anchor part's record (its name-length byte):
// the first occurrence of the exact anchor name, minus one. An absent name
// gives -2, so that every use of the split can be checked alike.
std::int64_t FindSplitPosition(std::string_view content);

// True when the image can be rewritten without damage: the anchor record
// exists and begins after the parts count, so both header fields lie in
// the part that is copied before the new records.
bool SplitLiesAfterPartsCount(std::int64_t splitPosition, const DeviceFileHeader& header);

// The patched device file, written, on the disk and waiting to be put in place.
struct DeviceFileRewrite {
    std::unique_ptr<ReplacementFile> file;
    std::string path;
    bool replacesOldFile = false;
};

// Writes the patched image into a replacement beside the device file and
// completes it.
StageResult RewriteDeviceFile(const RunState& state, FileSystem& files, DeviceFileRewrite& rewrite);

// The status lines of a rewrite that has been put in place.
void ShowDeviceFileRewrite(const DeviceFileRewrite& rewrite, PatchHost& host);

}  // namespace pk2
