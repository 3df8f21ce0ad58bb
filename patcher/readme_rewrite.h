// The readme rewrite: regenerated from its saved copy with the new revision
// at the end of line 3 and the new parts listed before each anchor line. The
// rewrite is prepared here and put in place by the run.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "file_system.h"
#include "patch_host.h"
#include "run_state.h"

namespace pk2 {

// What the rewrite does to a line: the version line gets 1 for its last
// character that is not a blank or a tab (kept when that is 1 already), and
// each line that names the anchor gets the list of the new parts before it.
enum class ReadmeEdit { VersionPatched, VersionKept, DeviceListInserted };

// The regenerated readme, written, on the disk and waiting to be put in place.
struct ReadmeRewrite {
    std::unique_ptr<ReplacementFile> file;
    bool replacesOldFile = false;
    std::vector<ReadmeEdit> edits;  // in the order they were made
};

// The largest readme that is read.
inline constexpr std::int64_t MaxReadmeBytes = INT32_MAX;

// Copies every line of the saved copy's content into out, with the two
// edits, in the copy's own encoding; edits records what was done, in order,
// for the status lines. Fails, writing nothing, when the line rules cannot
// edit the copy (see readme_form.h).
FileResult WriteEditedLines(const FileContent& saved, ByteSink& out,
                            std::vector<ReadmeEdit>& edits);

// Regenerates the readme from its saved copy into a replacement beside it
// and completes it.
StageResult RewriteReadme(const RunState& state, FileSystem& files, ReadmeRewrite& rewrite);

// The edits that a rewrite from the saved copy's content would make.
std::vector<ReadmeEdit> PlanReadmeEdits(const FileContent& saved);

// The version line (the third) of a readme's content, read by the same line
// rules as the rewrite, as UTF-8 when the readme is UTF-16; empty when the
// readme has fewer lines or is in an encoding the rules do not read.
std::string ReadVersionLine(std::string_view readme);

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

// The status lines of a rewrite that has been put in place.
void ShowReadmeRewrite(const ReadmeRewrite& rewrite, PatchHost& host);

}  // namespace pk2
