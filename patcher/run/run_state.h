// The state of the one patch run, handed by reference to every stage.
#pragma once

#include "device_database.h"
#include "device_file.h"
#include "patch_places.h"
#include "paths.h"

namespace pk2 {

struct RunState {
    DeviceFolder deviceFolder{};
    DeviceFileImage deviceFileImage;
    // The walk of the image, made once it has been read, and where the patch
    // goes in it.
    DeviceDatabase deviceDatabase;
    PatchPlaces patchPlaces;
};

}  // namespace pk2
