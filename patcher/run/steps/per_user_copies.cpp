// Looking for the VirtualStore copies of the two files, and moving them aside.
#include "per_user_copies.h"

#include "names.h"
#include "paths.h"

namespace pk2 {

std::vector<std::string> PerUserCopiesIn(const DeviceFolder& store, FileSystem& files) {
    std::vector<std::string> copies;
    for (std::string_view name : {DeviceFileName, ReadmeFileName}) {
        const std::string copy = store.PathOf(name);
        if (files.Inspect(copy).kind != PathKind::Absent) copies.push_back(copy);
    }
    return copies;
}

std::vector<PerUserMove> MovePerUserCopiesAside(const DeviceFolder& store, FileSystem& files) {
    std::vector<PerUserMove> moves;
    const FileResult made = files.CreateFolder(store.Saved());
    for (const std::string& copy : PerUserCopiesIn(store, files)) {
        const std::string name = copy.substr(store.Prefix().size());
        PerUserMove move{.copy = copy, .saved = store.SavedCopy(name)};
        // The rename refuses a taken name as well; this look only tells
        // that case from a failure.
        move.savedBefore = files.Inspect(move.saved).kind != PathKind::Absent;
        if (!move.savedBefore)
            move.result = made.ok ? files.MoveWithoutReplacing(copy, move.saved) : made;
        moves.push_back(std::move(move));
    }
    return moves;
}

}  // namespace pk2
