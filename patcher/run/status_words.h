// The lines the runs show as they go, their questions and the captions, each
// in this one place; the stages say which line and fill in the paths.
#pragma once

#include <string>
#include <string_view>

#include "patch_host.h"
#include "per_user_copies.h"
#include "refusal.h"
#include "restore_plan.h"

namespace pk2 {

// Shows why a run stops, with the caption of every error, and ends the run.
inline void StopWithError(PatchHost& host, std::string_view message, RunStop why) {
    host.ShowError(message, "Error:");
    host.RunStopped(why);
}

inline constexpr char AgreementText[] =
    "This utility is provided 'as is' for the PIC community\n"
    "and is used without warranties at your own risk.";
inline constexpr char AgreementCaption[] = "Agree:";

// The patch, in its order.
std::string FoundVersionLine(const std::string& version);
inline constexpr char CreatingSavedLine[] = "Creating backup directory...";
std::string CopySkippedLine(const std::string& backup);
std::string CopiedLine(const std::string& backup);
inline constexpr char DeletingDeviceFileLine[] = "Deleting devicefile...";
std::string CreatingLine(const std::string& deviceFile);
std::string AddedPartLine(std::string_view shownPartName);
inline constexpr char RevisionUpdatedLine[] = "Updated file revision number...";
inline constexpr char PartsCountLine[] = "Patching parts count";
inline constexpr char DeletingReadmeLine[] = "Deleting readme file...";
inline constexpr char DevicesListPatchedLine[] = "Patching supported devices list in readme file";
inline constexpr char VersionInfoPatchedLine[] = "Patching version info in readme file";
inline constexpr char NoVersionLineLine[] =
    "Line 3 of the readme file shows no device file version, so it is left as it is";
inline constexpr char ReadmePatchedAlreadyLine[] =
    "The readme file lists the new parts already, so it is left as it is";
inline constexpr char DoneLine[] = "Done... ";
std::string AboutBoxLine(const std::string& patchedVersion);

// The restore, in its order.
std::string DevicePlanLine(const FilePlan& plan);
std::string ReadmePlanLine(const FilePlan& plan);
inline constexpr char NothingToRestoreLine[] =
    "Nothing to restore: the files are already as the restore would leave them.";
inline constexpr char RestoreQuestion[] = "Put the saved copies back over these files?";
inline constexpr char RestoreCaption[] = "Restore:";
std::string RestoredLine(const std::string& path);
std::string RemovedLine(const std::string& path);

// The dialog's lines before it asks for the device file: where it looked,
// and where to point; softwareFolder is where the prompt opens, the PICkit 2
// software's folder, or empty when it was not found.
std::string NotInStartFolderLine(const std::string& startFolder);
std::string PointToDeviceFileLine(const std::string& softwareFolder);
// Why a picked file is not taken, before the dialog asks again.
std::string WrongPickText(const std::string& picked);

// The closing line about the About box when a per-user copy of the device
// file is there: it says which copy programs without administrator rights read.
std::string AboutBoxLineWithPerUserCopy(const std::string& patchedVersion, const std::string& copy);
// The offer to move the per-user copies of store aside, and what became of them.
std::string MovePerUserCopiesQuestion(const std::string& store);
inline constexpr char MoveCaption[] = "Move:";
std::string PerUserMoveLine(const PerUserMove& move);
std::string MoveByHandLine(const std::string& store);

// The closing line about a per-user copy that run leaves as it is: what
// reads it, and what to do.
std::string PerUserCopyLine(const std::string& copy, RunKind run);

}  // namespace pk2
