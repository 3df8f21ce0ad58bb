// The state of the one patch run, handed by reference to every stage.
#pragma once

#include <string>

#include "device_database.h"
#include "device_file.h"
#include "patch_places.h"

namespace pk2 {

struct RunState {
    // Empty for the working folder, else a folder path ending in a separator.
    // Every path of the run is this prefix followed directly by a name.
    std::string deviceFolder;
    DeviceFileImage deviceFileImage;
    // The walk of the image, made once it has been read, and where the patch
    // goes in it.
    DeviceDatabase deviceDatabase;
    PatchPlaces patchPlaces;
};

// The outcome of a stage. A stage that fails has shown no status line for
// what did not happen; message says what failed and what state the folder
// is in, and the run stops with it.
struct StageResult {
    bool ok = true;
    std::string message;

    static StageResult Success() { return {}; }
    static StageResult Failure(std::string message) { return {false, std::move(message)}; }
};

}  // namespace pk2
