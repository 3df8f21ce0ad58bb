// Presents the run's requests on a terminal.
#include "console_host.h"

#include <cctype>
#include <chrono>
#include <istream>
#include <ostream>
#include <thread>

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

}  // namespace

void ConsoleHost::ShowStatus(std::string_view text, int pauseMs) {
    out_ << text << '\n' << std::flush;
    if (!options_.skipPauses) std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
}

bool ConsoleHost::AskAgreement(std::string_view text, std::string_view caption) {
    if (options_.assumeAgreement) return true;
    out_ << caption << '\n' << text << "\n[y/N] " << std::flush;
    std::string answer;
    if (!std::getline(in_, answer)) return false;
    answer = Lowered(Trimmed(answer));
    return answer == "y" || answer == "yes";
}

void ConsoleHost::ShowError(std::string_view text, std::string_view caption) {
    err_ << caption << ' ' << text << '\n' << std::flush;
}

std::string ConsoleHost::LocateDeviceFile() {
    out_ << "Folder of PK2DeviceFile.dat (empty to cancel): " << std::flush;
    std::string answer;
    if (!std::getline(in_, answer)) return {};
    answer = Trimmed(answer);
    if (!IsUsableName(answer)) {
        err_ << "Error: The folder name that was read is not UTF-8 text, so it names no folder.\n"
             << std::flush;
        return {};
    }
    return answer.empty() ? std::string() : AsDeviceFolder(answer, separator_);
}

std::string AsDeviceFolder(std::string folder, char separator) {
    if (folder.empty() || folder.back() != separator) folder += separator;
    return folder;
}

}  // namespace pk2
