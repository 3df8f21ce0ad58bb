// The words of the runs, each said one way and in this one place: the
// message of a run that found no device file, what state a stopped run leaves
// the files in, how a failed file operation reads, what is wrong with a
// damaged device database or a patched image, why the gates refuse a run,
// and why a stage failed. The runs find values; only these make sentences.
#pragma once

#include <cstdint>
#include <string>

#include "device_database.h"
#include "file_system.h"
#include "patched_image.h"
#include "paths.h"
#include "readme_form.h"
#include "refusal.h"
#include "run_messages.h"
#include "stage_failure.h"

namespace pk2 {

inline constexpr char NoDeviceFileText[] = "No devicefile found, exiting now...";

// Whose terms the words use where the systems differ: those of the system
// they are built for, unless a front end or a test says otherwise.
enum class Platform { Posix, Windows };
#ifdef _WIN32
inline constexpr Platform BuiltFor = Platform::Windows;
#else
inline constexpr Platform BuiltFor = Platform::Posix;
#endif

// A path, a name or a text from a file as the words show it: each control
// byte and each byte that is not UTF-8 as an escape, so that a name can
// neither break a line of a message nor drive a terminal.
std::string Shown(std::string_view text);

// The same value with every name and text in it as Shown makes it.
FileError Shown(FileError error);
PathInfo Shown(PathInfo info);

// "write", "create folder", ...: what an operation attempted, as the
// messages say it.
std::string OperationWords(FileOperation operation);

// Why an operation failed: the system's reason, or the words for what the
// patcher found itself.
std::string ReasonText(const FileError& error);

// The new parts' names as a sentence lists them: "A, B, C and D".
std::string PartNamesInProse();

// "<operation> of <path> failed: <reason>", for the run's error messages; a
// failure of content that names no file says no path.
inline std::string DescribeFailure(const FileError& error) {
    const std::string of = error.path.empty() ? "" : " of " + error.path;
    return OperationWords(error.operation) + of + " failed: " + ReasonText(error);
}

// What the walk found wrong, as messages quote it after "damaged at offset
// N: "; empty for no damage.
std::string DamageText(const Damage& damage);

// "damaged at offset N: " and what the walk found wrong there.
std::string DamagedAtText(const Damage& damage, std::uint64_t offset);

// How a patched image came out wrong; empty when it did not.
std::string DefectText(const ImageDefect& defect);

// Why a run stops at a device file, at the device folder, or at either.
std::string RefusalText(const DeviceFileRefusal& refusal);
std::string RefusalText(const FolderRefusal& refusal, Platform platform = BuiltFor);
std::string RefusalText(const Refusal& refusal, Platform platform = BuiltFor);

// What stands at a path: "it is a folder", "it is a link to ...", or the
// system's reason when it cannot be seen.
std::string ItIs(const PathInfo& info);

// What failed in a stage and what state the files are left in.
std::string FailureText(const StageFailure& failure);

// Why a run stopped with an error, as the host shows it.
std::string ErrorText(const RunError& error, Platform platform);

// "8-bit text", "UTF-16 text (little-endian, with byte-order mark)", ...
std::string EncodingWords(ReadmeEncoding encoding);

// Why the line rules cannot edit a readme, as "it is ..."; empty when they can.
std::string UneditableText(const Uneditable& uneditable);

}  // namespace pk2
