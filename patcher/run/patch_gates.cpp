// The gates of the patch, in the order the run applies them: the checks of
// the folder itself (folder_gates); then those of the device file, read and
// walked: its version is supported and not patched, its header and its whole
// database can be read, it has a place for the new parts, lists none of them
// and fits them; then, in folder_gates again, no file to be replaced is
// read-only and nothing stands in the way of what the run writes.
#include "patch_gates.h"

#include <algorithm>
#include <optional>

#include "device_database.h"
#include "names.h"
#include "patch_description.h"
#include "patched_image.h"
#include "paths.h"

namespace pk2 {
namespace {

using Kind = DeviceFileRefusal::Kind;

// A refusal of kind of the device file in state.
DeviceFileRefusal RefusalOf(Kind kind, const RunState& state) {
    DeviceFileRefusal refusal;
    refusal.kind = kind;
    refusal.path = state.deviceFolder.DeviceFile();
    refusal.version = state.deviceDatabase.version;
    return refusal;
}

// The refusal with the names of the new parts the file lists already.
DeviceFileRefusal WithListedParts(DeviceFileRefusal refusal, const RunState& state) {
    for (std::size_t i = 0; i < BuiltInPartRecords.size(); ++i) {
        if (state.patchPlaces.builtInListed[i]) {
            refusal.listed.emplace_back(BuiltInPartRecords[i].partName);
        }
    }
    return refusal;
}

// What the walk of the device file forbids, if anything.
std::optional<DeviceFileRefusal> DatabaseRefusalOf(const RunState& state, const FolderLook& look) {
    const DeviceDatabase& database = state.deviceDatabase;
    if (database.outcome == WalkOutcome::OtherLayout) {
        DeviceFileRefusal refusal = RefusalOf(Kind::OtherLayout, state);
        refusal.layoutLevel = database.layoutLevel;
        return refusal;
    }
    if (database.outcome == WalkOutcome::Damaged) {
        DeviceFileRefusal refusal = RefusalOf(Kind::Damaged, state);
        refusal.damage = database.damage;
        refusal.damageOffset = database.damageOffset;
        // Its saved copy can replace it, where Saved holds one.
        if (look.IsFileAt(state.deviceFolder.SavedCopy(DeviceFileName))) {
            refusal.savedCopy = state.deviceFolder.AsShown().SavedCopy(DeviceFileName);
        }
        return refusal;
    }
    if (!state.patchPlaces.anchorOffset) return RefusalOf(Kind::NoAnchor, state);
    DeviceFileRefusal listing = WithListedParts(RefusalOf(Kind::ListsNewParts, state), state);
    if (!listing.listed.empty()) return listing;
    const NewPartsFit fit = FitOfNewParts(state);
    if (fit.fit.kind == PartFit::Kind::Fits) return std::nullopt;
    DeviceFileRefusal misfit = RefusalOf(Kind::Misfit, state);
    misfit.fit = fit.fit;
    misfit.partName = fit.partName;
    misfit.scriptsCount = database.scriptsCount;
    return misfit;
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
    const auto& listed = state.patchPlaces.builtInListed;
    const bool listsAny = std::find(listed.begin(), listed.end(), true) != listed.end();
    if (listsAny) {
        DeviceFileRefusal refusal = WithListedParts(RefusalOf(Kind::AlreadyPatched, state), state);
        const auto& otherwise = state.patchPlaces.listedOtherwise;
        refusal.byOthers = std::find(otherwise.begin(), otherwise.end(), true) != otherwise.end();
        return refusal;
    }
    if (database.outcome != WalkOutcome::Sound) return StructuralRefusalOf(state, look);
    return RefusalOf(Kind::LaterRevision, state);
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
        DeviceFileRefusal unreadable = RefusalOf(Kind::Unreadable, state);
        unreadable.error = read.read.error;
        return {false, unreadable};
    }
    // A header cut short holds no version to show.
    if (state.deviceDatabase.header.end == 0) {
        return {false, DatabaseRefusalOf(state, look)};
    }
    if (version.minor < MinSupportedMinor) return {true, RefusalOf(Kind::OlderVersion, state)};
    if (version.minor > MaxSupportedMinor) return {true, RefusalOf(Kind::NewerVersion, state)};
    return {true, version.revision > 0 ? RevisionRefusalOf(state, look)
                                       : StructuralRefusalOf(state, look)};
}

// The revision is the one the rewrite stores.
std::string PatchedVersionText(const DeviceFileVersion& version) {
    return DecimalText(version.major) + "." + TwoDigitText(version.minor) + "." +
           TwoDigitText(PatchedRevision);
}

}  // namespace pk2
