// The words of what the runs show as they go and what they ask, each in
// this one place; the stages say which step, with its facts.
#pragma once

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

}  // namespace pk2
