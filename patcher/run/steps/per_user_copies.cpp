// Looking for the VirtualStore copies of the two files, and moving them aside.
#include "per_user_copies.h"

#include "names.h"
#include "paths.h"

namespace pk2 {
namespace {

std::vector<std::string> CopiesIn(const std::string& store, FileSystem& files) {
    std::vector<std::string> copies;
    for (std::string_view name : {DeviceFileName, ReadmeFileName}) {
        const std::string copy = PathIn(store, name);
        if (files.Inspect(copy).kind != PathKind::Absent) copies.push_back(copy);
    }
    return copies;
}

}  // namespace

std::vector<std::string> PerUserCopiesOf(const std::string& deviceFolder, FileSystem& files) {
    const std::string store = files.PerUserFolderOf(deviceFolder);
    return store.empty() ? std::vector<std::string>() : CopiesIn(store, files);
}

std::vector<PerUserMove> MovePerUserCopiesAside(const std::string& store, FileSystem& files) {
    std::vector<PerUserMove> moves;
    const FileResult made = files.CreateFolder(BackupFolderPath(store));
    for (const std::string& copy : CopiesIn(store, files)) {
        const std::string name = copy.substr(store.size());
        PerUserMove move{.copy = copy, .saved = BackupPath(store, files.PathSeparator(), name)};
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
