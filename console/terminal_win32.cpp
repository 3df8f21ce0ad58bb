// The console program's system on Windows: the wide command line, and
// standard streams that carry UTF-8 inside the program and UTF-16 to and
// from a console window. A pipe or a file gets and gives UTF-8 bytes.
#include <istream>
#include <ostream>
#include <streambuf>

#include "command_line.h"
#include "dll_search.h"
#include "file_system.h"
#include "output_buffer.h"
#include "status_words.h"
#include "terminal.h"
#include "windows_api.h"
#include "windows_text.h"

namespace pk2 {
namespace {

// Stands for a line typed at the console that has no UTF-8 form; it is not
// UTF-8 itself, so IsUsableName refuses it.
constexpr char Unconvertible[] = "\xFF\n";

bool IsConsole(HANDLE handle) {
    DWORD mode = 0;
    return GetConsoleMode(handle, &mode) != 0;
}

// A standard stream of a console window, or of a pipe or a file.
class StandardStream final : public OutputBuffer {
public:
    explicit StandardStream(DWORD which) : handle_(GetStdHandle(which)) {}
    ~StandardStream() override { sync(); }

protected:
    bool WriteOut(std::string_view bytes, int& error) override {
        if (IsConsole(handle_) ? WriteToConsole(bytes) : WriteBytes(bytes)) return true;
        error = static_cast<int>(GetLastError());
        return false;
    }

private:
    bool WriteToConsole(std::string_view text) {
        const std::wstring wide = ToUtf16Lenient(text);
        for (std::size_t done = 0; done < wide.size();) {
            DWORD count = 0;
            const DWORD wanted =
                static_cast<DWORD>(std::min<std::size_t>(wide.size() - done, 4096));
            if (!WriteConsoleW(handle_, wide.data() + done, wanted, &count, nullptr)) return false;
            done += count;
        }
        return true;
    }

    // Lines end in CR LF in a file, as the C runtime's text mode wrote them.
    bool WriteBytes(std::string_view text) {
        std::string bytes;
        for (const char c : text) {
            if (c == '\n') bytes.push_back('\r');
            bytes.push_back(c);
        }
        for (std::size_t done = 0; done < bytes.size();) {
            DWORD count = 0;
            const DWORD wanted =
                static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1 << 16));
            if (!WriteFile(handle_, bytes.data() + done, wanted, &count, nullptr)) return false;
            done += count;
        }
        return true;
    }

    HANDLE handle_;
};

// Reads what was typed at a console as UTF-16 and gives it on as UTF-8;
// from a pipe or a file, the bytes as they are.
class InputBuffer final : public std::streambuf {
public:
    InputBuffer() : handle_(GetStdHandle(STD_INPUT_HANDLE)) {}

protected:
    int_type underflow() override {
        if (gptr() == egptr()) {
            read_ = IsConsole(handle_) ? ReadFromConsole() : ReadBytes();
            setg(read_.data(), read_.data(), read_.data() + read_.size());
        }
        return gptr() == egptr() ? traits_type::eof() : traits_type::to_int_type(*gptr());
    }

private:
    std::string ReadFromConsole() {
        std::wstring wide(1024, L'\0');
        DWORD count = 0;
        if (!ReadConsoleW(handle_, wide.data(), 1024, &count, nullptr)) return {};
        wide.resize(count);
        // A surrogate pair is never split between two reads.
        if (count > 0 && wide.back() >= 0xD800 && wide.back() <= 0xDBFF) {
            wchar_t low = 0;
            DWORD more = 0;
            if (ReadConsoleW(handle_, &low, 1, &more, nullptr) && more == 1) wide.push_back(low);
        }
        std::string text;
        return ToUtf8(wide, text) ? text : std::string(Unconvertible);
    }

    std::string ReadBytes() {
        std::string bytes(4096, '\0');
        DWORD count = 0;
        if (!ReadFile(handle_, bytes.data(), 4096, &count, nullptr)) return {};
        bytes.resize(count);
        return bytes;
    }

    HANDLE handle_;
    std::string read_;
};

// A console that no other process shares when the program starts was made
// for it: it was started by a double-click, and the console window closes as
// soon as the program ends. A console shared with a prompt is not, and
// neither is input from a pipe or a file.
bool OwnsItsConsole() {
    DWORD processes[2] = {};
    return GetConsoleProcessList(processes, 2) == 1 && IsConsole(GetStdHandle(STD_INPUT_HANDLE));
}

// Whether the end of a file's name is ".exe" in any case, as Windows takes it.
bool IsExeSuffix(std::wstring_view suffix) {
    constexpr std::wstring_view Exe = L".exe";
    if (suffix.size() != Exe.size()) return false;
    for (std::size_t i = 0; i < Exe.size(); ++i) {
        if ((suffix[i] | 0x20) != Exe[i]) return false;
    }
    return true;
}

}  // namespace

struct Terminal::Streams {
    // Told at the start: a process that attaches to the console later does
    // not make the window the program's own.
    bool ownConsole = OwnsItsConsole();
    InputBuffer inBuffer;
    StandardStream outBuffer{STD_OUTPUT_HANDLE};
    StandardStream errBuffer{STD_ERROR_HANDLE};
    std::istream in{&inBuffer};
    std::ostream out{&outBuffer};
    std::ostream err{&errBuffer};
};

void PrepareProcess() { RestrictDllSearchToSystem32(); }

std::string ProgramName() {
    std::wstring path(MAX_PATH, L'\0');
    DWORD length = 0;
    // A path longer than the buffer is cut to fit it, and said to fill it.
    while ((length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()))) ==
               path.size() &&
           path.size() < 1 << 15) {
        path.resize(path.size() * 2);
    }
    path.resize(length);
    std::wstring_view name(path);
    name.remove_prefix(name.find_last_of(L"\\/") + 1);
    if (IsExeSuffix(name.substr(name.size() < 4 ? 0 : name.size() - 4))) name.remove_suffix(4);
    std::string text;
    return !name.empty() && ToUtf8(name, text) ? text : "pk2devpatch";
}

bool ReadArguments(int, char**, std::vector<std::string>& arguments, std::string& error) {
    std::size_t unreadable = 0;
    if (ReadCommandLine(arguments, unreadable)) return true;
    error = UnreadableArgumentText(unreadable);
    return false;
}

std::vector<std::string> ProgrammerFolders() { return {}; }

std::string HomeFolder() { return {}; }

bool IsUsableName(std::string_view line) {
    std::wstring wide;
    return ToUtf16(line, wide);
}

Terminal::Terminal() : streams_(std::make_unique<Streams>()) {}

// In a console window of its own the program waits for Enter before it ends,
// so that its result can be read before the window closes.
Terminal::~Terminal() {
    streams_->out.flush();
    if (streams_->ownConsole) {
        streams_->err << "\nPress Enter to close this window." << std::flush;
        std::string line;
        std::getline(streams_->in, line);
    }
    streams_->err.flush();
}
std::istream& Terminal::in() { return streams_->in; }
std::ostream& Terminal::out() { return streams_->out; }
std::ostream& Terminal::err() { return streams_->err; }
bool Terminal::InputIsTerminal() const { return IsConsole(GetStdHandle(STD_INPUT_HANDLE)); }
bool Terminal::OutputIsTerminal() const { return IsConsole(GetStdHandle(STD_OUTPUT_HANDLE)); }

bool Terminal::FinishOutput(std::string& reason) {
    streams_->out.flush();
    if (!streams_->outBuffer.failed()) return true;
    reason = SystemReason(streams_->outBuffer.error());
    return false;
}

}  // namespace pk2
