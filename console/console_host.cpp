// Presents the run's requests on a terminal.
#include "console_host.h"

#include <cctype>
#include <chrono>
#include <istream>
#include <ostream>
#include <thread>

#include "paths.h"
#include "run_words.h"
#include "status_words.h"
#include "terminal.h"

namespace pk2 {
namespace {

std::string Lowered(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// The folder as typed or dropped into a terminal: without the blanks around
// it and without one pair of quotes around it, single or double; an
// unquoted ~ or ~/ at its start stands for the home folder, as in a shell.
std::string TypedFolder(const std::string& line, const std::string& home) {
    std::string folder = Trimmed(line);
    if (folder.size() >= 2 && (folder.front() == '"' || folder.front() == '\'') &&
        folder.back() == folder.front()) {
        return folder.substr(1, folder.size() - 2);
    }
    if (!home.empty() && (folder == "~" || folder.starts_with("~/"))) {
        folder.replace(0, 1, home);
    }
    return folder;
}

}  // namespace

int ConsoleHost::exitStatus() const {
    if (completed_) return ExitComplete;
    return stop_ ? ExitStatusOf(*stop_) : ExitFailed;
}

void ConsoleHost::ShowStatus(const StatusLine& line, int pauseMs) {
    out_ << StatusText(line) << '\n' << std::flush;
    if (options_.pauses) std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
}

bool ConsoleHost::AskAgreement(Question question) {
    if (options_.assumeAgreement) return true;
    if (!options_.canAsk) {
        err_ << "Error: Standard input is not a terminal, so nothing can be asked; --yes agrees "
                "without asking.\n"
             << std::flush;
        return false;
    }
    err_ << QuestionCaption(question) << '\n'
         << QuestionText(question) << "\nAnswer y to go on [y/N] " << std::flush;
    std::string answer;
    if (!std::getline(in_, answer)) {
        err_ << "\nCancelled.\n" << std::flush;
        return false;
    }
    answer = Lowered(Trimmed(answer));
    if (answer == "y" || answer == "yes") return true;
    err_ << "Cancelled.\n" << std::flush;
    return false;
}

void ConsoleHost::ShowError(const RunError& error) {
    // A run whose folder question was cancelled stops as having found no
    // device file; at a terminal that is no error, but the answer.
    if (cancelled_ && std::holds_alternative<NoDeviceFile>(error)) {
        err_ << "Cancelled.\n" << std::flush;
        return;
    }
    err_ << ErrorCaption << ' ' << ErrorText(error, BuiltFor) << '\n' << std::flush;
}

std::string ConsoleHost::LocateDeviceFile() {
    // The program refuses such a run before it starts.
    if (!options_.canAsk) return {};
    const std::string& offered = options_.offeredFolder;
    err_ << (offered.empty()
                 ? "Folder of PK2DeviceFile.dat (empty to cancel): "
                 : "Folder of PK2DeviceFile.dat [" + Shown(offered) + "] (Ctrl-D to cancel): ")
         << std::flush;
    std::string answer;
    if (!std::getline(in_, answer)) {
        err_ << '\n';
        cancelled_ = true;
        return {};
    }
    answer = TypedFolder(answer, options_.homeFolder);
    if (answer.empty()) answer = offered;
    cancelled_ = answer.empty();
    if (!IsUsableName(answer)) {
        err_ << "Error: The folder name that was read is not UTF-8 text, so it names no folder.\n"
             << std::flush;
        return {};
    }
    return answer.empty() ? std::string() : DeviceFolder::Named(answer, separator_).Prefix();
}

}  // namespace pk2
