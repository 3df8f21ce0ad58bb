// The readme's two edits, made to the content of its saved copy as it is
// written out: the new revision at the end of line 3 and the new parts
// listed before each anchor line, in the copy's own encoding and line ends.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "file_system.h"

namespace pk2 {

// What the edit does to a line. The version line, when it ends (before any
// blanks and tabs) in a device file version such as 1.62.00, gets 1 for the
// version's last digit (kept when that is 1 already); a version line that
// shows no version is left as it is. Each line that names the anchor gets the
// list of the new parts before it, unless the line before it, or the one
// before a blank line before it, names them all already.
enum class ReadmeEdit {
    VersionPatched,
    VersionKept,
    VersionLineLeft,
    DeviceListInserted,
    DeviceListFound,
};

// Whether the edits change nothing in a readme that lists the new parts:
// such a readme was patched before, and is left as it is, byte for byte.
bool IsPatchedAlready(const std::vector<ReadmeEdit>& edits);

// The largest readme that is read.
inline constexpr std::int64_t MaxReadmeBytes = INT32_MAX;

// Copies every line of the saved copy's content into out, with the two
// edits, in the copy's own encoding; edits records what was done, in order,
// for the status lines. Fails, writing nothing, when the line rules cannot
// edit the copy (see readme_form.h).
FileResult WriteEditedLines(const FileContent& saved, ByteSink& out,
                            std::vector<ReadmeEdit>& edits);

// The edits that a rewrite from the saved copy's content would make.
std::vector<ReadmeEdit> PlanReadmeEdits(const FileContent& saved);

// The version line (the third) of a readme's content, read by the same line
// rules as the rewrite, as UTF-8 when the readme is UTF-16; empty when the
// readme has fewer lines or is in an encoding the rules do not read.
std::string ReadVersionLine(std::string_view readme);

}  // namespace pk2
