// The readme rewrite: regenerated from its saved copy with the new revision
// at the end of line 3 and the new parts listed before each anchor line. The
// rewrite is prepared here and put in place by the run.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "file_system.h"
#include "folder_look.h"
#include "patch_host.h"
#include "readme_edit.h"
#include "run_state.h"

namespace pk2 {

// The regenerated readme, written, on the disk and waiting to be put in
// place; no file when the readme is patched already and stays as it is, or
// when none is to be made.
struct ReadmeRewrite {
    std::unique_ptr<ReplacementFile> file;
    bool replacesOldFile = false;
    bool patchedAlready = false;
    std::vector<ReadmeEdit> edits;  // in the order they were made
};

// Regenerates the readme from its saved copy into a replacement beside it
// and completes it. A copy that was in Saved before the run is rebuilt from
// its bytes as the look read them (lookedCopy); one the backup made now is
// read.
StageResult RewriteReadme(const RunState& state, FileSystem& files, const LookedFile& lookedCopy,
                          ReadmeRewrite& rewrite);

// Whether the readme at path holds something its backup must keep. An empty
// readme holds nothing: rebuilt from itself or from no copy at all it comes
// out empty. So the empty readme that the patch writes into a folder that had
// none is never saved as if it were an original, and a run cut short after
// writing it is completed like one that never began.
FileResult ReadmeNeedsBackup(FileSystem& files, const std::string& path, bool& needsBackup);

// Whether a saved copy stands at savedPath to rebuild the readme from; a
// hidden one counts as well: it was kept, not made.
bool HasSavedReadme(FileSystem& files, const std::string& savedPath);

// The failure of a readme rewrite that left both files as they were.
StageResult ReadmeNotRewritten(const RunState& state, const FileError& error);

// The status lines of a rewrite that is complete, shown just before it is
// put in place.
void ShowReadmeRewrite(const ReadmeRewrite& rewrite, PatchHost& host);

}  // namespace pk2
