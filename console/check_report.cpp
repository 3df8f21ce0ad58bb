// Words for each part of a folder check; every decision was made by the
// patcher, this only describes it.
#include "check_report.h"

#include <algorithm>

#include "console_host.h"
#include "names.h"
#include "patch_description.h"
#include "paths.h"
#include "run_words.h"

namespace pk2 {
namespace {

// Turns the results of a folder check into the text of a report. Findings joins the sections on
// the device file, the readme, the saved copies and the per-user copies, and the two report
// functions at the end add a verdict to it. A section builds up its lines and returns early once
// the check got no further, leaving the reason to the verdict where it has none of its own. The
// pieces end in a line feed, so they can be joined directly, and an empty string leaves a section
// out.
std::string Plural(std::uint64_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// The family and script numbers of the new parts against the anchor's.
std::string FitLine(const DeviceFileFindings& found) {
    // Without an anchor record there is nothing to compare with, so no line is added.
    if (!found.places.anchorOffset) return {};
    const std::string anchor(AnchorPart);
    const NewPartsFit& fit = found.fit;
    // Only Fits leaves the switch and reaches the closing line; the other kinds return their own
    // text, about the one part and number recorded in fit.
    switch (fit.fit.kind) {
        case PartFit::Kind::Fits: break;
        case PartFit::Kind::NumberDiffers:
            return "  " + std::string(fit.partName) + " names another " +
                   (fit.fit.familyNumber ? "family" : "script") + " than " + anchor +
                   " does at body offset " + std::to_string(fit.fit.bodyOffset) + ": " +
                   std::to_string(fit.fit.inRecord) + " against " +
                   std::to_string(fit.fit.inAnchor) + "\n";
        case PartFit::Kind::ScriptMissing:
            return "  " + std::string(fit.partName) + " names script " +
                   std::to_string(fit.fit.inRecord) + ", which the file does not hold\n";
    }
    return "  the new parts name the family and the " + std::to_string(fit.namedScripts) +
           " scripts that " + anchor + " names\n";
}

std::string DeviceFileLines(const FolderCheck& check) {
    const DeviceFileFindings& found = check.deviceFile;
    std::string lines = "Device file: " + Shown(check.deviceFolder.DeviceFile()) + "\n";
    // The gates stopped before it was read: the verdict says why.
    if (!found.read) return lines + "  not read\n";
    const DeviceDatabase& database = found.database;
    lines += "  version " + Shown(database.version.text) + ", " +
             Plural(found.byteCount, "byte", "bytes") + "\n";
    // The counts are shown only once the header has an end, so a file that broke off earlier gets
    // no line of counts. This comes before the outcome tests, so a damaged file still shows what
    // its header said.
    if (database.header.end > 0) {
        lines += "  layout level " + std::to_string(database.layoutLevel) + ", " +
                 Plural(database.familiesCount, "family", "families") + ", " +
                 Plural(database.partsCount, "part", "parts") + ", " +
                 Plural(database.scriptsCount, "script", "scripts") + "\n";
    }
    if (database.outcome == WalkOutcome::Damaged) {
        return lines + "  " + pk2::DamagedAtText(database.damage, database.damageOffset) + "\n";
    }
    // Other outcomes than Sound and Damaged add nothing here. What follows relies on a complete
    // walk.
    if (database.outcome != WalkOutcome::Sound) return lines;
    // The trailer is a half-open range: from 1000 to 1003 gives "3 bytes follow", and equal ends
    // mean that nothing trails.
    const std::uint64_t trailing = database.trailer.end - database.trailer.begin;
    if (trailing > 0) {
        lines += "  " + Plural(trailing, "byte follows", "bytes follow") +
                 " the last script; the patch would keep them as they are\n";
    }
    // builtInListed runs parallel to BuiltInPartRecords, so one index serves both.
    for (std::size_t i = 0; i < BuiltInPartRecords.size(); ++i) {
        lines += "  " + std::string(BuiltInPartRecords[i].partName) +
                 (found.places.builtInListed[i] ? ": listed\n" : ": not listed\n");
    }
    return lines + FitLine(found);
}

// What the patch would do before the lines that name the anchor: list the
// new parts before inserted of them, where found others list them already.
std::string AnchorLinesText(std::int64_t inserted, std::int64_t found) {
    // The cases by (inserted, found): (0, 0) adds nothing, (3, 0) says before each, (0, 2) says
    // already before each, and (2, 1) says before 2, with the others listed already.
    if (found == 0) return inserted ? "; the new parts would be listed before each" : "";
    if (inserted == 0) return "; the new parts are listed before each already";
    return "; the new parts would be listed before " + std::to_string(inserted) +
           " and are listed before the others already";
}

// What the patch would do with line ends other than CR LF and LF alone.
std::string EndedWithCrLf(bool plain) {
    return std::string("; the patch would ") + (plain ? "" : "keep its encoding and ") +
           "end every line with CR LF\n";
}

// The readme's encoding and line ends, and what the patch would make of them.
std::string FormLine(const ReadmeForm& form) {
    // EightBit is the plain case, where the encoding is not mentioned as something to keep.
    const bool plain = form.encoding == ReadmeEncoding::EightBit;
    const std::string start = "  " + EncodingWords(form.encoding) + " with ";
    // CR LF and LF are kept. The other forms are changed to CR LF, and a readme without any line
    // end is treated like those.
    switch (form.lineEnds) {
        case ReadmeLineEnds::CrLf:
            return start + "CR LF line ends" + (plain ? "" : "; the patch would keep both") + "\n";
        case ReadmeLineEnds::Lf: return start + "LF line ends; the patch would keep both\n";
        case ReadmeLineEnds::Cr: return start + "CR line ends" + EndedWithCrLf(plain);
        case ReadmeLineEnds::Mixed: return start + "mixed line ends" + EndedWithCrLf(plain);
        case ReadmeLineEnds::None: return start + "no line end" + EndedWithCrLf(plain);
    }
    // Reached only for a value outside the cases above. The switch has no default, so a new kind
    // of line end needs its own case or its line is silently dropped.
    return {};
}

std::string ReadmeLines(const FolderCheck& check) {
    const ReadmeOutlook& readme = check.readme;
    std::string lines = "Readme: " + Shown(check.deviceFolder.Readme()) + "\n";
    // What stands there instead: the verdict says what the patch makes of it.
    if (readme.entry.kind != PathKind::Absent && !readme.present) {
        return lines + "  not an ordinary file: " + ItIs(Shown(readme.entry)) + "\n";
    }
    // Two things decide the opening lines: whether the readme is present and whether its text
    // comes from the saved copy. Absent without a copy ends the section here; absent with one goes
    // on below, describing the text taken from the copy.
    if (!readme.present && !readme.fromSavedCopy) {
        return lines + "  missing: the patch would write an empty readme\n";
    }
    if (!readme.present) lines += "  missing: the patch would write it anew\n";
    // Tested on its own, because a readme that is present can be rebuilt from the copy too.
    if (readme.fromSavedCopy) {
        lines += "  rebuilt from its copy in " + std::string(BackupFolderName) + "\n";
    }
    // The read must have succeeded before the form is looked at, and the form must be editable
    // before the edits are counted.
    if (!readme.read.ok)
        return lines + "  unreadable: " + DescribeFailure(Shown(readme.read.error)) + "\n";
    if (readme.form.uneditable.why != Uneditable::Why::Editable) {
        return lines + "  cannot be edited: " + UneditableText(readme.form.uneditable) + "\n";
    }
    lines += FormLine(readme.form);
    // Edits are tallied by kind; the version kinds are used as yes or no, the device list kinds as
    // numbers.
    const auto count = [&](ReadmeEdit edit) {
        return std::count(readme.edits.begin(), readme.edits.end(), edit);
    };
    if (count(ReadmeEdit::VersionPatched)) lines += "  line 3 would get 1 as its last character\n";
    if (count(ReadmeEdit::VersionKept)) lines += "  line 3 ends in 1 already and would stay\n";
    if (count(ReadmeEdit::VersionLineLeft)) {
        lines += "  line 3 shows no device file version and would stay as it is\n";
    }
    if (!count(ReadmeEdit::VersionPatched) && !count(ReadmeEdit::VersionKept) &&
        !count(ReadmeEdit::VersionLineLeft)) {
        lines += "  it has no line 3 to change\n";
    }
    const auto inserted = count(ReadmeEdit::DeviceListInserted);
    const auto found = count(ReadmeEdit::DeviceListFound);
    // The total covers lines of both kinds: 2 inserted and 1 found read "3 lines name", followed
    // by how the 3 divide. A total of 1 reads "line names".
    lines += "  " + Plural(inserted + found, "line names", "lines name") + " " +
             std::string(AnchorPart) + AnchorLinesText(inserted, found) + "\n";
    // Limited to a readme that is present: a missing one would still be written, even if the text
    // for it lists the new parts already.
    if (readme.present && IsPatchedAlready(readme.edits)) {
        lines += "  it lists the new parts already; the patch would leave it as it is\n";
    }
    return lines;
}

std::string SavedLines(const FolderCheck& check) {
    const SavedFindings& saved = check.saved;
    // If the backup folder cannot be read, the flags for its copies are not consulted.
    if (saved.unreadable) {
        return std::string(BackupFolderName) +
               ": cannot be read: " + DescribeFailure(Shown(*saved.unreadable)) + "\n";
    }
    std::string copies;
    if (saved.deviceFilePresent) {
        // A saved device file that is present but could not be read is still listed, with
        // "unreadable" in place of its version.
        copies += std::string(DeviceFileName) + " (version " +
                  (saved.deviceFileRead ? saved.deviceFileVersion : "unreadable") + ")";
    }
    // The comma is added only after a device file entry, so a readme alone starts the list.
    if (saved.readmePresent) copies += (copies.empty() ? "" : ", ") + std::string(ReadmeFileName);
    return std::string(BackupFolderName) + ": " + (copies.empty() ? "no copies" : copies) + "\n";
}

std::string VerdictLines(const FolderCheck& check) {
    // A refusal decides the verdict by its presence alone, and patchedVersion is used only without
    // one.
    if (!check.refusal) {
        return "Verdict: the patch would go through; the About box would then show device file "
               "version " +
               check.patchedVersion + "\n";
    }
    return "Verdict: the patch would be refused:\n" + RefusalText(*check.refusal) + "\n";
}

// Only where the system keeps such copies, and only when there are any.
std::string PerUserCopyLines(const FolderCheck& check) {
    std::string lines;
    for (const std::string& copy : check.perUserCopies) {
        lines += "Per-user copy: " + Shown(copy) +
                 " (programs that run without administrator rights and without a manifest read "
                 "it instead)\n";
    }
    return lines;
}

std::string Findings(const FolderCheck& check) {
    return DeviceFileLines(check) + ReadmeLines(check) + SavedLines(check) +
           PerUserCopyLines(check);
}

}  // namespace

std::string FolderCheckReport(const FolderCheck& check) {
    return Findings(check) + VerdictLines(check);
}

// Used when the device file is not in the working folder, so the verdict is a refusal whatever the
// check found. check describes the other folder, and its refusal only chooses the closing words:
// whether naming that folder would succeed. The reason for such a refusal is not printed.
std::string UnnamedFolderReport(const FolderCheck& check, const std::string& workingFolder,
                                const std::string& programName) {
    const std::string& folder = check.deviceFolder.Prefix();
    return Findings(check) + "Verdict: the patch would be refused:\nPK2DeviceFile.dat is not in " +
           Shown(workingFolder) + "; the patch works on " + Shown(folder) +
           " only when it is named: " + programName + ' ' + Shown(folder) +
           (check.refusal ? ", which would be refused as well" : ", which would go through") +
           ".\n";
}

}  // namespace pk2
