// The gates of the patch, in the order the run applies them: the checks of
// the folder itself (folder_gates); then those of the device file, read and
// walked: its version is supported and not patched, its header and its whole
// database can be read, it has a place for the new parts, lists none of them
// and fits them; then, in folder_gates again, no file to be replaced is
// read-only and nothing stands in the way of what the run writes.
#include "patch_gates.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "device_database.h"
#include "names.h"
#include "patch_description.h"
#include "patched_image.h"
#include "paths.h"

namespace pk2 {
namespace {

// The path of the device file in the folder of state.
std::string DevicePathOf(const RunState& state) { return state.deviceFolder.DeviceFile(); }

// The names of the new parts the file lists already.
std::vector<std::string> ListedParts(const RunState& state) {
    std::vector<std::string> listed;
    for (std::size_t i = 0; i < BuiltInPartRecords.size(); ++i) {
        if (state.patchPlaces.builtInListed[i]) listed.emplace_back(BuiltInPartRecords[i].partName);
    }
    return listed;
}

// The refusal of the first new part that would not fit, or nothing.
std::optional<DeviceFileRefusal> MisfitRefusalOf(const RunState& state) {
    const NewPartsFit fit = FitOfNewParts(state);
    switch (fit.fit.kind) {
        case PartFit::Kind::Fits: return std::nullopt;
        case PartFit::Kind::NumberDiffers:
            return NumberMisfit{.path = DevicePathOf(state),
                                .partName = std::string(fit.partName),
                                .familyNumber = fit.fit.familyNumber,
                                .bodyOffset = fit.fit.bodyOffset,
                                .inAnchor = fit.fit.inAnchor,
                                .inRecord = fit.fit.inRecord};
        case PartFit::Kind::ScriptMissing: break;
    }
    return MissingScript{.path = DevicePathOf(state),
                         .partName = std::string(fit.partName),
                         .script = fit.fit.inRecord,
                         .bodyOffset = fit.fit.bodyOffset,
                         .scriptsCount = state.deviceDatabase.scriptsCount};
}

// What the walk of the device file forbids, if anything.
std::optional<DeviceFileRefusal> DatabaseRefusalOf(const RunState& state, const FolderLook& look) {
    const DeviceDatabase& database = state.deviceDatabase;
    if (database.outcome == WalkOutcome::OtherLayout) {
        return OtherLayout{.path = DevicePathOf(state), .layoutLevel = database.layoutLevel};
    }
    if (database.outcome == WalkOutcome::Damaged) {
        DamagedDeviceFile damaged{.path = DevicePathOf(state),
                                  .damage = database.damage,
                                  .offset = database.damageOffset};
        // Its saved copy can replace it, where Saved holds one.
        if (look.IsFileAt(state.deviceFolder.SavedCopy(DeviceFileName))) {
            damaged.savedCopy = state.deviceFolder.AsShown().SavedCopy(DeviceFileName);
        }
        return damaged;
    }
    if (!state.patchPlaces.anchorOffset) return NoAnchor{.path = DevicePathOf(state)};
    if (std::vector<std::string> listed = ListedParts(state); !listed.empty()) {
        return ListsNewParts{.listed = std::move(listed)};
    }
    return MisfitRefusalOf(state);
}

// Why a supported, unpatched file still must not be rewritten, or nothing.
std::optional<Refusal> StructuralRefusalOf(const RunState& state, const FolderLook& look) {
    if (auto refusal = DatabaseRefusalOf(state, look)) return *refusal;
    return FolderContentRefusalOf(state, look);
}

// A revision above 0 was written by a patch. "Already patched" is the truth
// only when the file lists the new parts; a file of a later revision that
// does not was changed by someone else, and a damaged one says so itself.
std::optional<Refusal> RevisionRefusalOf(const RunState& state, const FolderLook& look) {
    const DeviceDatabase& database = state.deviceDatabase;
    if (std::vector<std::string> listed = ListedParts(state); !listed.empty()) {
        const auto& otherwise = state.patchPlaces.listedOtherwise;
        if (std::find(otherwise.begin(), otherwise.end(), true) == otherwise.end()) {
            return DeviceFileRefusal{AlreadyPatched{}};
        }
        return DeviceFileRefusal{PatchedByOthers{.path = DevicePathOf(state),
                                                 .version = database.version.text,
                                                 .listed = std::move(listed)}};
    }
    if (database.outcome != WalkOutcome::Sound) return StructuralRefusalOf(state, look);
    return DeviceFileRefusal{
        LaterRevision{.path = DevicePathOf(state), .version = database.version}};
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

RunState StateOf(FolderLook& look) {
    RunState state;
    state.deviceFolder = look.deviceFolder;
    state.deviceFileImage = std::move(look.deviceFile);
    return state;
}

GateVerdict PassGates(RunState& state, const FolderLook& look) {
    if (auto refusal = FolderOpeningRefusalOf(look)) return {false, *refusal};
    const DeviceFileRead& read = look.deviceFileRead;
    state.deviceDatabase = WalkDeviceDatabase(state.deviceFileImage.content.Bytes(),
                                              NotePatchPlaces(state.patchPlaces));
    const DeviceFileVersion& version = state.deviceDatabase.version;
    if (!read.read.ok) {
        return {false, DeviceFileRefusal{DeviceFileUnreadable{.path = DevicePathOf(state),
                                                              .error = read.read.error}}};
    }
    // A header cut short holds no version to show.
    if (state.deviceDatabase.header.end == 0) {
        return {false, DatabaseRefusalOf(state, look)};
    }
    if (version.minor < MinSupportedMinor || version.minor > MaxSupportedMinor) {
        return {true, DeviceFileRefusal{UnsupportedVersion{
                          .newer = version.minor > MaxSupportedMinor, .version = version.text}}};
    }
    return {true, version.revision > 0 ? RevisionRefusalOf(state, look)
                                       : StructuralRefusalOf(state, look)};
}

// The revision is the one the rewrite stores.
std::string PatchedVersionText(const DeviceFileVersion& version) {
    return DecimalText(version.major) + "." + TwoDigitText(version.minor) + "." +
           TwoDigitText(PatchedRevision);
}

}  // namespace pk2
