// The words of the lines the runs show as they go, and of their questions.
#include "status_words.h"

#include "names.h"
#include "paths.h"
#include "run_words.h"

namespace pk2 {
namespace {

// What putting a file back changes; quote marks a readme's version lines.
std::string ChangeText(const FilePlan& plan, std::string_view quote) {
    // The quote goes on both sides of the saved text, and an empty quote leaves it bare. With
    // saved 1.60 and current 1.61, a Patched plan reads "1.61 back to 1.60", or the same with each
    // text in quotation marks.
    const std::string saved = std::string(quote) + Shown(plan.saved) + std::string(quote);
    // Only Patched has a current text worth showing; the other states say in words what is there
    // now instead.
    switch (plan.now) {
        case FilePlan::Now::Missing: return "(missing) back to " + saved;
        case FilePlan::Now::Patched:
            return std::string(quote) + Shown(plan.current) + std::string(quote) + " back to " +
                   saved;
        case FilePlan::Now::Empty: return "empty; it will be replaced by its saved copy, " + saved;
        case FilePlan::Now::Damaged:
            // The only state that reads damage and damageOffset, so they need to be filled for no
            // other.
            return DamagedAtText(plan.damage, plan.damageOffset) +
                   "; it will be replaced by its saved copy, " + saved;
    }
    return {};
}

std::string PlanLine(std::string_view name, const FilePlan& plan, std::string_view quote) {
    const std::string opening = std::string(name) + ": ";
    // The judgement decides what happens to the file. The state in plan.now is looked at only for
    // PutBack, through ChangeText.
    switch (plan.judgement) {
        case Judgement::PutBack: return opening + ChangeText(plan, quote);
        case Judgement::AsSaved: return opening + "already as its copy in Saved";
        case Judgement::NoSavedCopy: return opening + "no saved copy, so it is left as it is";
        // Unlike NoSavedCopy, this changes the folder although nothing is saved: an empty file
        // without a copy counts as made by the patch, and undoing the patch means removing it.
        case Judgement::RemoveEmpty:
            return opening +
                   "empty and with no saved copy, as the patch makes it where there was none, so "
                   "it will be removed";
        // The file matches neither state the patch knows, so putting the copy back would lose
        // somebody's later changes; it is kept.
        case Judgement::ChangedSince:
            return opening +
                   "changed since the patch (it is neither its saved copy nor that copy as the "
                   "patch rewrites it), so it is kept as it is";
    }
    // Reached only for a judgement without a case; the line then still names the file.
    return opening;
}

// The closing line about a per-user copy that run leaves as it is: what
// reads it, and what to do.
std::string PerUserCopyText(const std::string& copy, RunKind run) {
    // The two texts differ only in the advice at the end, to patch the copy's folder or to restore
    // it; keep the rest alike.
    if (run == RunKind::Patch) {
        return "Note: " + Shown(copy) +
               " is a per-user copy, which programs that run without administrator rights and "
               "without a manifest read instead; delete it, or patch its folder too.";
    }
    return "Note: " + Shown(copy) +
           " is a per-user copy, which programs that run without administrator rights and "
           "without a manifest read instead; delete it, or restore its folder too.";
}

// The lines of the patch, in its order.
std::string PatchLineText(const StatusLine& line) {
    using Step = StatusLine::Step;
    // StatusText comes here only for steps it has no case for. A step that neither switch knows
    // ends in the default as an empty line, so a new step without words shows up as a blank and
    // not as a build error.
    switch (line.step) {
        case Step::FoundVersion: return "Found device file version: " + line.text;
        case Step::CreatingSaved: return "Creating backup directory...";
        case Step::CopySkipped:
            return "Skipping copying of: " + Shown(line.path) + " (already present)";
        case Step::Copied: return "Copied file: " + Shown(line.path);
        case Step::DeletingDeviceFile: return "Deleting devicefile...";
        case Step::Creating: return "Creating: " + Shown(line.path);
        case Step::AddedPart: return "Added patch: " + line.text + "...";
        case Step::RevisionUpdated: return "Updated file revision number...";
        case Step::PartsCount: return "Patching parts count";
        case Step::ReadmePatchedAlready:
            return "The readme file lists the new parts already, so it is left as it is";
        case Step::DeletingReadme: return "Deleting readme file...";
        case Step::VersionInfoPatched: return "Patching version info in readme file";
        // The counterpart of VersionInfoPatched: the line is left alone, and the run says so
        // instead of reporting a change.
        case Step::NoVersionLine:
            return "Line 3 of the readme file shows no device file version, so it is left as it "
                   "is";
        case Step::DevicesListPatched: return "Patching supported devices list in readme file";
        case Step::Done: return "Done... ";
        case Step::AboutBox:
            return "PicKit2 'About' box should now display device file version " + line.text;
        // Used instead of AboutBox when a per-user copy remains. A plain promise of the new
        // version would be wrong for a run without administrator rights, which still reads that
        // copy.
        case Step::AboutBoxBesidePerUserCopy:
            return "PicKit2 'About' box should now display device file version " + line.text +
                   " when PicKit2 runs as administrator; run without administrator rights, it "
                   "reads the per-user copy " +
                   Shown(line.path) + " instead, which the patch left as it was.";
        default: return {};
    }
}

}  // namespace

std::string StatusText(const StatusLine& line) {
    using Step = StatusLine::Step;
    // Handles the steps of the restore and of the per-user copies, then passes the rest to
    // PatchLineText. Blank and a step without words both give an empty text.
    switch (line.step) {
        case Step::Blank: return {};
        case Step::NothingSaved:
            // Wraps the folder in a refusal so that the line and the refusal share one wording.
            // The path goes in as it is, because Words cleans it.
            return RefusalText(DeviceFileRefusal{NothingSaved{.deviceFolder = line.path}});
        case Step::DevicePlan: return PlanLine(DeviceFileName, line.plan, "");
        // The readme's plan holds lines of text, so they are quoted to stand apart from the words
        // around them; the device file's versions above go without quotes.
        case Step::ReadmePlan: return PlanLine(ReadmeFileName, line.plan, "\"");
        case Step::NothingToRestore:
            return "Nothing to restore: the files are already as the restore would leave them.";
        case Step::Restored: return "Restored: " + Shown(line.path);
        case Step::Removed: return "Removed: " + Shown(line.path);
        case Step::PerUserCopy: return PerUserCopyText(line.path, line.run);
        // The path is where the copy was and text where it went. In the next case text is the file
        // that already holds that place.
        case Step::PerUserMoved: return "Moved: " + Shown(line.path) + " to " + Shown(line.text);
        case Step::PerUserLeftForSaved:
            return "Not moved: " + Shown(line.path) + " (" + Shown(line.text) +
                   " is there already)";
        case Step::PerUserMoveFailed:
            return "Not moved: " + Shown(line.path) + " (" + DescribeFailure(Shown(line.error)) +
                   ")";
        case Step::PerUserMoveByHand:
            // The path is the folder that holds the backup folder, not the backup folder itself;
            // BackupFolderPath adds the rest, as in MovePerUserCopiesQuestion.
            return "The per-user copies are left as they are. To have every program read the "
                   "patched files, move them into " +
                   Shown(BackupFolderPath(line.path)) + " yourself.";
        default: return PatchLineText(line);
    }
}

std::string QuestionText(Question question) {
    // Whatever is not Agreement is taken as the restore question, here and in QuestionCaption. A
    // further question has to be added to both, or its text and caption will not match.
    return question == Question::Agreement
               ? "This utility is provided 'as is' for the PIC community\n"
                 "and is used without warranties at your own risk."
               : "Put the saved copies back over these files?";
}

std::string QuestionCaption(Question question) {
    return question == Question::Agreement ? AgreementCaption : "Restore:";
}

std::string NotInStartFolderLine(const std::string& startFolder) {
    return std::string(DeviceFileName) + " is not in " + Shown(startFolder) + ".";
}

std::string PointToDeviceFileLine(const std::string& softwareFolder) {
    // An empty folder means there is no place to name, so the half of the sentence about where the
    // prompt opens is left out.
    if (softwareFolder.empty()) return "Point to it in the PICkit 2 software's folder.";
    return "Point to it in the PICkit 2 software's folder, where the prompt opens: " +
           Shown(softwareFolder);
}

std::string WrongPickText(const std::string& picked, RunKind run) {
    // Only the verb differs between the runs; the file name rule is the same for both.
    return run == RunKind::Patch
               ? Shown(picked) + " is not the device file: only a file named " +
                     std::string(DeviceFileName) + " can be patched. Pick that file."
               : Shown(picked) + " is not the device file: only a file named " +
                     std::string(DeviceFileName) + " can be restored. Pick that file.";
}

std::string UnreadableArgumentText(std::size_t number) {
    // The number is printed without adding one. ReadCommandLine counts the same way, with word 0
    // as the program itself, so 2 is the second argument. The argument cannot be quoted, as it has
    // no UTF-8 form.
    return "argument " + std::to_string(number) + " holds a character that has no UTF-8 form";
}

std::string MovePerUserCopiesQuestion(const std::string& store) {
    // The cleaned path is for reading only; the move itself needs the store as it was passed in.
    return "Move the per-user copies into " + Shown(BackupFolderPath(store)) +
           ", so that every program reads the patched files?\nThey can be moved back from there.";
}

}  // namespace pk2
