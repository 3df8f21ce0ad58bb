// The state of the one patch run, handed by reference to every stage.
#pragma once

#include <string>

#include "device_database.h"
#include "device_file.h"
#include "file_system.h"
#include "patch_places.h"
#include "patched_image.h"
#include "readme_form.h"

namespace pk2 {

struct RunState {
    // Empty for the working folder, else a folder path ending in a separator.
    // Every path of the run is this prefix followed directly by a name.
    std::string deviceFolder{};
    // The device folder as messages name it: the working folder by its path.
    std::string shownFolder{};
    DeviceFileImage deviceFileImage;
    // The walk of the image, made once it has been read, and where the patch
    // goes in it.
    DeviceDatabase deviceDatabase;
    PatchPlaces patchPlaces;
};

}  // namespace pk2
