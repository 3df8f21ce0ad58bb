// The terminal's side of a patch run: questions on standard input, status
// lines on standard output, errors on standard error.
#pragma once

#include <iosfwd>
#include <string>

#include "patch_host.h"

namespace pk2 {

struct ConsoleOptions {
    bool assumeAgreement = false;  // --yes
    bool skipPauses = false;       // --no-wait
};

class ConsoleHost final : public PatchHost {
public:
    ConsoleHost(ConsoleOptions options, char separator, std::istream& in, std::ostream& out,
                std::ostream& err)
        : options_(options), separator_(separator), in_(in), out_(out), err_(err) {}

    void ShowStatus(std::string_view text, int pauseMs) override;
    bool AskAgreement(std::string_view text, std::string_view caption) override;
    void ShowError(std::string_view text, std::string_view caption) override;
    std::string LocateDeviceFile() override;
    void RunStopped() override { completed_ = false; }
    void RunCompleted() override { completed_ = true; }

    bool completed() const { return completed_; }

private:
    ConsoleOptions options_;
    char separator_;
    std::istream& in_;
    std::ostream& out_;
    std::ostream& err_;
    bool completed_ = false;
};

// Appends the separator unless the folder already ends in one.
std::string AsDeviceFolder(std::string folder, char separator);

}  // namespace pk2
