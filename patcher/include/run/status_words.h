// The words of what the runs show as they go and what they ask, each in
// this one place; the stages say which step, with its facts.
#pragma once

#include <cstddef>
#include <string>

#include "patch_host.h"

namespace pk2 {

inline constexpr char AgreementCaption[] = "Agree:";
// The caption of every error.
inline constexpr char ErrorCaption[] = "Error:";

// Shows why a run stops and ends the run.
inline void StopWithError(PatchHost& host, const RunError& error, RunStop why) {
    host.ShowError(error);
    host.RunStopped(why);
}

// The whole line of a step, its paths and names as Shown makes them.
std::string StatusText(const StatusLine& line);

// A question, and the caption it is asked under.
std::string QuestionText(Question question);
std::string QuestionCaption(Question question);

// The dialog's lines before it asks for the device file: where it looked,
// and where to point; softwareFolder is where the prompt opens, the PICkit 2
// software's folder, or empty when it was not found.
std::string NotInStartFolderLine(const std::string& startFolder);
std::string PointToDeviceFileLine(const std::string& softwareFolder);
// Why a picked file is not taken, before the dialog asks again.
std::string WrongPickText(const std::string& picked, RunKind run);

// Why the Windows programs cannot read their command line: the argument of
// this number, counted from 1, holds a character that has no UTF-8 form.
std::string UnreadableArgumentText(std::size_t number);

// The offer to move the per-user copies of store aside, and its caption.
std::string MovePerUserCopiesQuestion(const std::string& store);
inline constexpr char MoveCaption[] = "Move:";

}  // namespace pk2
