// What a patch run would make of a device folder: read the way the run reads
// it and judged by the run's own gates, writing, creating and asking nothing.
// The console program's --check reports it.
#pragma once

#include <string>
#include <vector>

#include "file_system.h"
#include "patch_gates.h"
#include "readme_form.h"
#include "readme_rewrite.h"
#include "run_state.h"
#include "saved_copies.h"

namespace pk2 {

struct ReadmeOutlook {
    bool present = false;        // beside the device file, as an ordinary file
    PathInfo entry;              // what stands at its name
    bool fromSavedCopy = false;  // the run would rebuild it from its copy in Saved
    FileResult read;             // reading the copy it would be rebuilt from
    ReadmeForm form;             // of that copy
    std::vector<ReadmeEdit> edits;
};

struct FolderCheck {
    RunState state;  // as far as the gates read it, and the device file when it is there
    GateVerdict verdict;
    bool deviceFileRead = false;  // state holds the device file as read and walked
    ReadmeOutlook readme;
    SavedCopies saved;
    std::vector<std::string> perUserCopies;  // see per_user_copies.h
};

// Takes no lock and leaves no trace.
FolderCheck CheckDeviceFolder(FileSystem& files, const std::string& deviceFolder);

}  // namespace pk2
