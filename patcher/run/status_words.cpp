// The words of the lines the runs show as they go.
#include "status_words.h"

#include "names.h"
#include "paths.h"
#include "run_words.h"

namespace pk2 {
namespace {

// What putting a file back changes; quote marks a readme's version lines.
std::string ChangeText(const FilePlan& plan, std::string_view quote) {
    // The quotes go around the text after it is made printable. For the device file quote is empty
    // and the version stands bare.
    const std::string saved = std::string(quote) + Shown(plan.saved) + std::string(quote);
    switch (plan.now) {
        // Forms the end of the line that PlanLine opens: a missing readme with the saved text V
        // gives "(missing) back to "V"", with the inner quotes shown.
        case FilePlan::Now::Missing: return "(missing) back to " + saved;
        case FilePlan::Now::Patched:
            return std::string(quote) + Shown(plan.current) + std::string(quote) + " back to " +
                   saved;
        case FilePlan::Now::Empty: return "empty; it will be replaced by its saved copy, " + saved;
        // Uses the damage fields of the plan in place of the current text, since a damaged file is
        // described by where its walk stopped.
        case FilePlan::Now::Damaged:
            return DamagedAtText(plan.damage, plan.damageOffset) +
                   "; it will be replaced by its saved copy, " + saved;
    }
    return {};
}

// One routine serves both files, so their lines differ only in the name and the quote. ChangeText,
// and with it the plan's now field, matters only when the judgement is PutBack.
std::string PlanLine(std::string_view name, const FilePlan& plan, std::string_view quote) {
    const std::string opening = std::string(name) + ": ";
    switch (plan.judgement) {
        case Judgement::PutBack: return opening + ChangeText(plan, quote);
        case Judgement::AsSaved: return opening + "already as its copy in Saved";
        case Judgement::NoSavedCopy: return opening + "no saved copy, so it is left as it is";
        case Judgement::RemoveEmpty:
            return opening +
                   "empty and with no saved copy, as the patch makes it where there was none, so "
                   "it will be removed";
        case Judgement::ChangedSince:
            return opening +
                   "changed since the patch (it is neither its saved copy nor that copy as the "
                   "patch rewrites it), so it is kept as it is";
    }
    // A judgement that matches no case leaves just the name and the colon.
    return opening;
}

}  // namespace

std::string FoundVersionLine(const std::string& version) {
    return "Found device file version: " + version;
}

std::string CopySkippedLine(const std::string& backup) {
    return "Skipping copying of: " + Shown(backup) + " (already present)";
}

std::string CopiedLine(const std::string& backup) { return "Copied file: " + Shown(backup); }

std::string CreatingLine(const std::string& deviceFile) { return "Creating: " + Shown(deviceFile); }

// Expects a name that is already printable and does not pass it through Shown, unlike the lines
// here that take paths. The view is turned into a string because the + operator needs one.
std::string AddedPartLine(std::string_view shownPartName) {
    return "Added patch: " + std::string(shownPartName) + "...";
}

std::string AboutBoxLine(const std::string& patchedVersion) {
    return "PicKit2 'About' box should now display device file version " + patchedVersion;
}

std::string DevicePlanLine(const FilePlan& plan) { return PlanLine(DeviceFileName, plan, ""); }

std::string ReadmePlanLine(const FilePlan& plan) { return PlanLine(ReadmeFileName, plan, "\""); }

std::string RestoredLine(const std::string& path) { return "Restored: " + Shown(path); }

std::string RemovedLine(const std::string& path) { return "Removed: " + Shown(path); }

std::string PerUserCopyLine(const std::string& copy, RunKind run) {
    // Only the closing advice depends on the run, and any kind other than Patch gets the restore's
    // wording.
    return "Note: " + Shown(copy) +
           " is a per-user copy, which programs that run without administrator rights and "
           "without a manifest read instead; " +
           (run == RunKind::Patch ? "delete it, or patch its folder too."
                                  : "delete it, or restore its folder too.");
}

std::string NotInStartFolderLine(const std::string& startFolder) {
    return std::string(DeviceFileName) + " is not in " + Shown(startFolder) + ".";
}

std::string PointToDeviceFileLine(const std::string& softwareFolder) {
    const std::string line = "Point to it in the PICkit 2 software's folder";
    // An empty softwareFolder means there is no place to name, so the clause about where the
    // prompt opens is dropped and the sentence ends at once.
    return softwareFolder.empty() ? line + "."
                                  : line + ", where the prompt opens: " + Shown(softwareFolder);
}

std::string WrongPickText(const std::string& picked) {
    return Shown(picked) + " is not the device file: only a file named " +
           std::string(DeviceFileName) + " can be patched. Pick that file.";
}

std::string AboutBoxLineWithPerUserCopy(const std::string& patchedVersion,
                                        const std::string& copy) {
    // Continues the sentence of AboutBoxLine, which must therefore keep ending without a full
    // stop.
    return AboutBoxLine(patchedVersion) +
           " when PicKit2 runs as administrator; run without administrator rights, it reads the "
           "per-user copy " +
           Shown(copy) + " instead, which the patch left as it was.";
}

std::string MovePerUserCopiesQuestion(const std::string& store) {
    // The folder is derived from the real path first and made printable afterwards, so
    // BackupFolderPath never works on altered text.
    return "Move the per-user copies into " + Shown(BackupFolderPath(store)) +
           ", so that every program reads the patched files?\nThey can be moved back from there.";
}

std::string PerUserMoveLine(const PerUserMove& move) {
    // Tested before the result, because a copy that was there already is the reason given for not
    // moving, whatever result holds.
    if (move.savedBefore) {
        return "Not moved: " + Shown(move.copy) + " (" + Shown(move.saved) + " is there already)";
    }
    if (!move.result.ok) {
        // The error is made printable before DescribeFailure joins its path and reason into one
        // sentence.
        return "Not moved: " + Shown(move.copy) + " (" + DescribeFailure(Shown(move.result.error)) +
               ")";
    }
    return "Moved: " + Shown(move.copy) + " to " + Shown(move.saved);
}

// Names the same folder as MovePerUserCopiesQuestion, derived in the same way, so that moving by
// hand leads to the same place.
std::string MoveByHandLine(const std::string& store) {
    return "The per-user copies are left as they are. To have every program read the patched "
           "files, move them into " +
           Shown(BackupFolderPath(store)) + " yourself.";
}

}  // namespace pk2
