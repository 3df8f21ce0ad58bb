// The gates of the patch, in the order the run applies them: the checks of
// the folder itself (folder_gates); then those of the device file, read and
// walked: its version is supported and not patched, its header and its whole
// database can be read, it has a place for the new parts, lists none of them
// and fits them; then, in folder_gates again, no file to be replaced is
// read-only and nothing stands in the way of what the run writes.
#include "patch_gates.h"

#include <algorithm>

#include "device_database.h"
#include "names.h"
#include "patch_description.h"
#include "patched_image.h"
#include "paths.h"
#include "run_words.h"

namespace pk2 {
namespace {

constexpr char AlreadyPatchedText[] = "Already patched, exiting now... ";

// "A", "A and B", "A, B and C".
std::string NamesInProse(const std::vector<std::string_view>& names) {
    std::string prose;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) prose += i + 1 == names.size() ? " and " : ", ";
        prose += names[i];
    }
    return prose;
}

// Why the new parts would name other families or scripts than the anchor
// does in this file, or empty.
std::string MisfitRefusalOf(const RunState& state, const NewPartsFit& fit) {
    const std::string path = PathIn(state.deviceFolder, DeviceFileName);
    const PartFit& misfit = fit.fit;
    const std::string opening = "The device file " + path + " does not fit the new part " +
                                std::string(fit.partName) + ": ";
    switch (misfit.kind) {
        case PartFit::Kind::Fits: return {};
        case PartFit::Kind::NumberDiffers:
            return opening + "its " + std::string(AnchorPart) + " record names " +
                   (misfit.familyNumber ? "family " : "script ") + std::to_string(misfit.inAnchor) +
                   " where the new part names " + std::to_string(misfit.inRecord) +
                   " (body offset " + std::to_string(misfit.bodyOffset) +
                   "), so this file keeps its families or scripts elsewhere than the files the "
                   "new parts were made for." +
                   NothingChanged;
        case PartFit::Kind::ScriptMissing:
            return opening + "it names script " + std::to_string(misfit.inRecord) +
                   " (body offset " + std::to_string(misfit.bodyOffset) +
                   "), but the file holds only " +
                   std::to_string(state.deviceDatabase.scriptsCount) + " scripts." + NothingChanged;
    }
    return {};
}

// Why the gates stop the patch, and whether it is because the patch is in
// place already, which is no fault but nothing to do.
struct Refusal {
    std::string text;
    bool alreadyPatched = false;
};

// Why the walk of the device file forbids the patch, or empty.
Refusal DatabaseRefusalOf(const RunState& state) {
    const std::string path = PathIn(state.deviceFolder, DeviceFileName);
    const DeviceDatabase& database = state.deviceDatabase;
    if (database.outcome == WalkOutcome::OtherLayout) {
        return {"The device file " + path + " holds part records of layout level " +
                std::to_string(database.layoutLevel) + "; the " + std::string(PartRecordCountWord) +
                " new records are level-" + std::to_string(PartLayoutLevel) +
                " records and would not fit." + NothingChanged};
    }
    if (database.outcome == WalkOutcome::Damaged) {
        return {"The device file " + path + " is damaged at offset " +
                std::to_string(database.damageOffset) + ": " + DamageText(database.damage) + "." +
                NothingChanged};
    }
    if (!state.patchPlaces.anchorOffset) {
        return {"The device file " + path + " holds no " + std::string(AnchorPart) +
                " record, before which the new parts belong." + NothingChanged};
    }
    std::vector<std::string_view> listed;
    for (std::size_t i = 0; i < BuiltInPartRecords.size(); ++i) {
        if (state.patchPlaces.builtInListed[i]) listed.push_back(BuiltInPartRecords[i].partName);
    }
    if (!listed.empty()) {
        return {std::string(AlreadyPatchedText) + "\nThe device file already lists " +
                    NamesInProse(listed) + "." + NothingChanged,
                true};
    }
    return {MisfitRefusalOf(state, FitOfNewParts(state))};
}

// Why a supported, unpatched file still must not be rewritten, or empty.
Refusal StructuralRefusalOf(const RunState& state, FileSystem& files) {
    const std::string path = PathIn(state.deviceFolder, DeviceFileName);
    if (Refusal refusal = DatabaseRefusalOf(state); !refusal.text.empty()) return refusal;
    if (std::string refusal = ReadOnlyRefusalOf({path, PathIn(state.deviceFolder, ReadmeFileName)},
                                                files, "re-apply the patch");
        !refusal.empty()) {
        return {refusal};
    }
    return {FolderContentRefusalOf(state, files)};
}

// A revision above 0 was written by a patch. "Already patched" is the truth
// only when the file lists the new parts; a file of a later revision that
// does not was changed by someone else, and a damaged one says so itself.
Refusal RevisionRefusalOf(const RunState& state, FileSystem& files) {
    const DeviceDatabase& database = state.deviceDatabase;
    const auto& listed = state.patchPlaces.builtInListed;
    const bool listsAny = std::find(listed.begin(), listed.end(), true) != listed.end();
    if (listsAny) return {AlreadyPatchedText, true};
    if (database.outcome != WalkOutcome::Sound) return StructuralRefusalOf(state, files);
    const DeviceFileVersion& version = database.version;
    return {"The device file " + PathIn(state.deviceFolder, DeviceFileName) + " is revision " +
            std::to_string(version.revision) + " of " + DecimalText(version.major) + "." +
            TwoDigitText(version.minor) + "; it does not list the " +
            std::string(PartRecordCountWord) +
            " new parts.\nThis program patches only files of revision "
            "0, as they are published; a file of a later revision was changed by someone else "
            "and may not fit the new parts." +
            NothingChanged};
}

}  // namespace

NewPartsFit FitOfNewParts(const RunState& state) {
    ByteCursor cursor(state.deviceFileImage.content.Bytes());
    PartEntry anchor;
    const std::optional<std::uint64_t>& anchorOffset = state.patchPlaces.anchorOffset;
    if (!anchorOffset || !cursor.Skip(*anchorOffset) || !ReadPartRecord(cursor, anchor)) {
        return {};
    }
    const BuiltInRecords records = DecodeBuiltInRecords();
    NewPartsFit fit;
    for (std::size_t i = 0; i < records.size() && fit.fit.kind == PartFit::Kind::Fits; ++i) {
        ByteCursor recordCursor(records[i]);
        PartEntry record;
        ReadPartRecord(recordCursor, record);
        fit = {FitOfRecord(record, anchor, state.deviceDatabase.scriptsCount),
               BuiltInPartRecords[i].partName, NamedScripts(record)};
    }
    return fit;
}

GateVerdict PassGates(RunState& state, FileSystem& files, std::unique_ptr<FolderLock>* lock) {
    if (std::string refusal = FolderOpeningRefusalOf(state.deviceFolder, files, lock);
        !refusal.empty()) {
        return {false, refusal};
    }
    const DeviceFileRead read = ReadDeviceFile(files, state.deviceFolder, state.deviceFileImage);
    state.deviceDatabase = WalkDeviceDatabase(state.deviceFileImage.content.Bytes(),
                                              NotePatchPlaces(state.patchPlaces));
    const std::string path = PathIn(state.deviceFolder, DeviceFileName);
    const DeviceFileVersion& version = state.deviceDatabase.version;
    if (!read.read.ok) {
        return {false, "Could not read the device file " + path + ": " +
                           DescribeFailure(read.read.error) + NothingChanged};
    }
    // A header cut short holds no version to show.
    if (state.deviceDatabase.header.end == 0) return {false, DatabaseRefusalOf(state).text};
    if (version.minor < MinSupportedMinor) {
        return {true,
                "Unsupported version, exiting now... \n"
                "Please update your PicKit to version 1.6x and re-apply patch\n"
                "The device file is version " +
                    version.text +
                    "; 1.6x is the version of the device file, which comes with later versions "
                    "of the PICkit 2 software."};
    }
    if (version.minor > MaxSupportedMinor) {
        return {true, "Unsupported version, exiting now... \nThe device file is version " +
                          version.text + ", newer than the versions 1." +
                          std::to_string(MinSupportedMinor) + " to 1." +
                          std::to_string(MaxSupportedMinor) + " that this program knows."};
    }
    const Refusal refusal =
        version.revision > 0 ? RevisionRefusalOf(state, files) : StructuralRefusalOf(state, files);
    return {true, refusal.text, refusal.alreadyPatched};
}

// The revision is the one the rewrite stores.
std::string PatchedVersionText(const DeviceFileVersion& version) {
    return DecimalText(version.major) + "." + TwoDigitText(version.minor) + "." +
           TwoDigitText(PatchedRevision);
}

}  // namespace pk2
