// The terminal's side of a patch run: status lines on standard output;
// questions, answers and errors on the terminal's other streams, so that a
// redirected output holds the results alone.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>

#include "exit_status.h"
#include "patch_host.h"

namespace pk2 {

struct ConsoleOptions {
    bool assumeAgreement = false;  // --yes
    bool pauses = false;           // the status lines' pauses (--wait, --no-wait)
    bool canAsk = true;            // standard input is a terminal
    std::string offeredFolder;     // the folder question's answer for an empty line
    std::string homeFolder;        // what ~ stands for in a folder typed in; empty for none
};

class ConsoleHost final : public PatchHost {
public:
    ConsoleHost(ConsoleOptions options, char separator, std::istream& in, std::ostream& out,
                std::ostream& err)
        : options_(options), separator_(separator), in_(in), out_(out), err_(err) {}

    void ShowStatus(const StatusLine& line, int pauseMs) override;
    bool AskAgreement(Question question) override;
    void ShowError(const RunError& error) override;
    // The console asks only what it has always asked: the per-user copies
    // stay, and the line that follows says how to move them.
    bool AskToMovePerUserCopies(const std::string&) override { return false; }
    std::string LocateDeviceFile() override;
    // A file of another name ends the run with its refusal, as the folder
    // given as an argument does.
    bool AsksAgainAfter(const std::string&, RunKind) override { return false; }
    void RunStopped(RunStop why) override { stop_ = why; }
    void RunCompleted() override { completed_ = true; }

    int exitStatus() const;

private:
    ConsoleOptions options_;
    char separator_;
    std::istream& in_;
    std::ostream& out_;
    std::ostream& err_;
    bool completed_ = false;
    bool cancelled_ = false;  // the folder question was cancelled
    std::optional<RunStop> stop_;
};

}  // namespace pk2
