// The patch run: one pass from the agreement to the closing lines. Nothing
// is written until every gate has passed, and the run stops at the first
// stage that fails, with a message that says what state the folder is in.
#include "patch_run.h"

#include <vector>

#include "backup.h"
#include "device_database.h"
#include "device_file.h"
#include "device_rewrite.h"
#include "folder_gates.h"
#include "names.h"
#include "part_records.h"
#include "paths.h"
#include "readme_rewrite.h"
#include "run_state.h"

namespace pk2 {
namespace {

constexpr char ErrorCaption[] = "Error:";

constexpr char AgreementText[] =
    "This utility is provided 'as is' for the PIC community\r"
    "and is used without warranties at your own risk.\r"
    "Press 'OK' to continue...";

void Stop(PatchHost& host, const std::string& message) {
    host.ShowError(message, ErrorCaption);
    host.CloseMainDialog();
}

// The folder to patch, or nothing when the user cancelled the search.
std::optional<std::string> LocateDeviceFolder(PatchHost& host, FileSystem& files) {
    if (files.FileExists(std::string(DeviceFileName))) return std::string();
    const std::string located = host.LocateDeviceFile();
    if (located.empty()) return std::nullopt;
    return DeviceFolderFor(located, files);
}

// Takes the folder's lock for the rest of the run, or says why not.
std::string LockRefusalOf(const std::string& deviceFolder, FileSystem& files,
                          std::unique_ptr<FolderLock>& lock) {
    FileError error;
    const std::string folder = deviceFolder.empty() ? "the working folder" : deviceFolder;
    switch (files.LockFolder(deviceFolder, lock, error)) {
        case LockOutcome::Held: return {};
        case LockOutcome::Busy:
            return "Another run of the patch is using the folder " + folder +
                   ". Let it finish, then run the patch again if it did not complete." +
                   NothingChanged;
        case LockOutcome::Failed: break;
    }
    return "Could not lock the folder " + folder +
           " against other runs: " + DescribeFailure(error) + NothingChanged;
}

// The refusals that need no device file content: where the folder lies,
// whether the device file is there, and the lock, held from here on.
std::string OpeningRefusalOf(const std::string& deviceFolder, FileSystem& files,
                             std::unique_ptr<FolderLock>& lock) {
    if (std::string refusal = FolderPlaceRefusalOf(deviceFolder, files); !refusal.empty()) {
        return refusal;
    }
    if (std::string absence = DeviceFileAbsenceOf(deviceFolder, files); !absence.empty()) {
        return absence;
    }
    return LockRefusalOf(deviceFolder, files, lock);
}

// "A", "A and B", "A, B and C".
std::string NamesInProse(const std::vector<std::string_view>& names) {
    std::string prose;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) prose += i + 1 == names.size() ? " and " : ", ";
        prose += names[i];
    }
    return prose;
}

// Why the walk of the device file forbids the patch, or empty.
std::string DatabaseRefusalOf(const RunState& state) {
    const std::string path = PathIn(state.deviceFolder, DeviceFileName);
    const DeviceDatabase& database = state.deviceDatabase;
    if (database.outcome == WalkOutcome::OtherLayout) {
        return "The device file " + path + " holds part records of layout level " +
               std::to_string(database.layoutLevel) + "; the four new records are level-" +
               std::to_string(PartLayoutLevel) + " records and would not fit." + NothingChanged;
    }
    if (database.outcome == WalkOutcome::Damaged) {
        return "The device file " + path + " is damaged at offset " +
               std::to_string(database.damageOffset) + ": " + database.damage + "." +
               NothingChanged;
    }
    if (!database.anchorOffset) {
        return "The device file " + path + " holds no " + std::string(AnchorPart) +
               " record, before which the new parts belong." + NothingChanged;
    }
    std::vector<std::string_view> listed;
    for (std::size_t i = 0; i < BuiltInPartRecords.size(); ++i) {
        if (database.builtInListed[i]) listed.push_back(BuiltInPartRecords[i].partName);
    }
    if (!listed.empty()) {
        return "Already patched, exiting now... \rThe device file already lists " +
               NamesInProse(listed) + "." + NothingChanged;
    }
    for (const PartRecord& record : DecodeBuiltInRecords()) {
        ByteCursor cursor(record);
        PartEntry part;
        if (ReadPartRecord(cursor, part) && !database.familyListed.test(part.family)) {
            return "The device file " + path + " lists no family " + std::to_string(part.family) +
                   ", to which the new part " + std::string(part.name) + " belongs." +
                   NothingChanged;
        }
    }
    return {};
}

// Why a supported, unpatched file still must not be rewritten, or empty.
std::string StructuralRefusalOf(const RunState& state, FileSystem& files) {
    const std::string path = PathIn(state.deviceFolder, DeviceFileName);
    const std::string readme = PathIn(state.deviceFolder, ReadmeFileName);
    if (!state.deviceFileHeader.notesLengthReadable) {
        return "The header of the device file " + path +
               " cannot be read: its notes length runs past five bytes or past the end "
               "of the file." +
               NothingChanged;
    }
    if (std::string refusal = DatabaseRefusalOf(state); !refusal.empty()) return refusal;
    for (const std::string& file : {path, readme}) {
        if (files.FileExists(file) && files.IsReadOnly(file)) {
            return file + " is read-only. Clear its read-only attribute and re-apply the patch." +
                   NothingChanged;
        }
    }
    return FolderContentRefusalOf(state, files);
}

// The first reason why the run must not patch what it has read, or empty
// when every gate passes. The version line is shown once a version is known.
std::string RefusalOf(const RunState& state, const DeviceFileRead& read, PatchHost& host,
                      FileSystem& files) {
    const std::string path = PathIn(state.deviceFolder, DeviceFileName);
    const DeviceFileHeader& header = state.deviceFileHeader;
    if (!read.read.ok) {
        return "Could not read the device file " + path + ": " + DescribeFailure(read.read.error) +
               NothingChanged;
    }
    host.ShowStatus("Found device file version: " + header.versionText, 100);
    if (header.versionMinor < 60 || header.versionMinor > 69) {
        return "Unsupported version, exiting now... \r"
               "Please update your PicKit to version 1.6x and re-apply patch";
    }
    if (header.versionRevision > 0) return "Already patched, exiting now... ";
    return StructuralRefusalOf(state, files);
}

// Everything before the first write: finds the folder, locks it, reads the
// device file and runs every gate. Empty when the run may go on.
std::string PrepareRun(RunState& state, const std::optional<std::string>& deviceFolder,
                       PatchHost& host, FileSystem& files, std::unique_ptr<FolderLock>& lock) {
    const std::optional<std::string> folder =
        deviceFolder ? DeviceFolderFor(*deviceFolder, files) : LocateDeviceFolder(host, files);
    if (!folder) return NoDeviceFileText;
    state.deviceFolder = *folder;
    if (std::string refusal = OpeningRefusalOf(state.deviceFolder, files, lock); !refusal.empty()) {
        return refusal;
    }
    const DeviceFileRead read =
        ReadDeviceFile(files, state.deviceFolder, state.deviceFileImage, state.deviceFileHeader);
    state.deviceDatabase = WalkDeviceDatabase(state.deviceFileImage.content);
    return RefusalOf(state, read, host, files);
}

// Both new files are complete before either is put in place, each flushed
// before the next is written so that unflushed data never piles up. The
// readme goes first: every run rebuilds it from its saved copy, so a run cut
// short between the two renames leaves a folder that the next run patches
// completely. The device file, whose revision marks the patch as done, goes
// last.
StageResult RewriteFiles(RunState& state, PatchHost& host, FileSystem& files) {
    DeviceFileRewrite device;
    ReadmeRewrite readme;
    if (StageResult result = RewriteDeviceFile(state, files, device); !result.ok) return result;
    // The image is written out and nothing reads it again; its memory holds
    // the saved readme instead.
    if (StageResult result =
            RewriteReadme(state, files, readme, std::move(state.deviceFileImage.content));
        !result.ok) {
        return result;
    }
    if (const FileResult placed = readme.file->Commit(); !placed.ok) {
        return ReadmeNotRewritten(state, placed.error);
    }
    if (const FileResult placed = device.file->Commit(); !placed.ok) {
        return StageResult::Failure("Could not write the device file " + device.path + ": " +
                                    DescribeFailure(placed.error) +
                                    "\rThe device file was not changed. The readme was rebuilt "
                                    "already; re-apply the patch to complete it.");
    }
    ShowDeviceFileRewrite(device, host);
    ShowReadmeRewrite(readme, host);
    return StageResult::Success();
}

void ShowClosingLines(PatchHost& host, const DeviceFileHeader& header) {
    host.ShowStatus("Done... ", 100);
    host.ShowStatus("", 100);
    // The announced revision is the one the rewrite stores.
    host.ShowStatus("PicKit2 'About' box should now display device file version " +
                        DecimalText(header.versionMajor) + "." + TwoDigitText(header.versionMinor) +
                        ".01",
                    500);
}

}  // namespace

void PatchRun(PatchHost& host, FileSystem& files, std::optional<std::string> deviceFolder) {
    if (!host.AskAgreement(AgreementText, "Agree:")) {
        host.CloseMainDialog();
        return;
    }
    RunState state;
    std::unique_ptr<FolderLock> lock;
    if (const std::string refusal = PrepareRun(state, deviceFolder, host, files, lock);
        !refusal.empty()) {
        Stop(host, refusal);
        return;
    }
    StageResult result = BackUpOriginals(state, host, files);
    if (result.ok) result = RewriteFiles(state, host, files);
    if (!result.ok) {
        Stop(host, result.message);
        return;
    }
    ShowClosingLines(host, state.deviceFileHeader);
    host.EnableOkButton();
}

}  // namespace pk2
