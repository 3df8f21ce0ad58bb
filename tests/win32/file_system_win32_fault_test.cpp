// The Windows file layer when the system fails it or answers oddly: each case
// points entries of the layer's call table (win32_calls.h) at stand-ins that
// fail with a chosen code or return a chosen value, runs one operation on a
// small real folder, and checks what the layer promises then: the value it
// returns, the failure's operation, path, code and the system's own words,
// the retries' pauses, no handle left open and no temporary file left; and
// a patch run on a disk the system says is nearly full.
#include <gtest/gtest.h>

#include <cwchar>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "file_system.h"
#include "patch_run.h"
#include "run_words.h"
#include "test_support.h"
#include "win32_calls.h"
#include "windows_api.h"

namespace pk2::test {
namespace {

// One change to the table: install points the entry at its stand-in. A
// failing stand-in fails calls from, from + 1, ... (count of them) and passes
// the others on; a returning one returns value there instead.
struct Fault {
    void (*install)(const Fault&);
    int from = 1;
    int count = 1;
    DWORD value = 0;  // the error code, or the value returned
    bool fails = true;
    const wchar_t* text = nullptr;  // for a stand-in that answers with a text
};

// A count, not a special value: with from = 1 it covers calls 1 to 1000, far beyond the ten tries
// a retried operation makes here. Call 1001 would reach the system again.
constexpr int Always = 1000;

// The return type alone cannot tell how an entry reports failure. GetFileAttributesW returns a
// DWORD like GetFullPathNameW, but its 0 would read as a valid set of attributes, so such an entry
// has to be listed by a specialization.
template <auto Entry>
constexpr bool FailsWithAllBits = false;  // as GetFileAttributesW fails
template <>
constexpr bool FailsWithAllBits<&Win32Calls::GetFileAttributesW> = true;

// Left without a body, so that naming a table entry that is not a WINAPI function pointer stops
// the build instead of installing something odd.
template <auto Entry>
struct StandIn;

// Matching on the entry's pointer-to-member type recovers its return type and parameters, which
// gives Call exactly the signature the table wants. Each entry yields a class of its own with its
// own static state, so faults on two different entries do not disturb each other.
template <typename R, typename... A, R (WINAPI* Win32Calls::*Entry)(A...)>
struct StandIn<Entry> {
    // Whatever the entry held at install. In the fault tests that is the tracking version for
    // CreateFileW, FindFirstFileW and CloseHandle, so calls passed on are still tracked.
    static inline R(WINAPI* next)(A...) = nullptr;
    static inline Fault fault;
    static inline int calls = 0;

    // Counts the call, then either passes it on or answers in the system's place. A faulted call
    // does not reach the system at all, so its output parameters stay as the layer left them.
    static R WINAPI Call(A... arguments) {
        ++calls;
        // The faulted range is half open. Fail with from 1 and count 3 hits calls 1, 2 and 3, and
        // call 4 goes through: reading a whole file then spends call 1 on the read-write open and
        // calls 2 to 4 on the read-only one, which makes two pauses.
        if (calls < fault.from || calls >= fault.from + fault.count) return next(arguments...);
        // A DWORD cannot be cast to a HANDLE with static_cast, so this branch is compiled for
        // integral results alone. Return on an entry that gives a HANDLE would still build, but
        // would act as a failure with value as its error code.
        if constexpr (std::is_integral_v<R>) {
            if (!fault.fails) return static_cast<R>(fault.value);
        }
        // Set last, directly before the return, since the layer reads the code with GetLastError
        // and any system call in between could replace it.
        SetLastError(fault.value);
        // CreateFileW and FindFirstFileW report failure as INVALID_HANDLE_VALUE, not as null, so
        // R{} would look like a handle that was opened.
        if constexpr (std::is_same_v<R, HANDLE>) {
            return INVALID_HANDLE_VALUE;
        } else if constexpr (FailsWithAllBits<Entry>) {
            return INVALID_FILE_ATTRIBUTES;
        } else {
            // FALSE for the BOOL entries and 0 for those that return a length, which is how both
            // kinds report failure.
            return R{};
        }
    }

    // The old entry must be read before it is overwritten, and the count reset because statics
    // outlive a test. Install an entry once between two restores of the table: a second install
    // would take Call itself as next, and a call passed on would then call itself.
    static void Install(const Fault& chosen) {
        next = win32Calls.*Entry;
        fault = chosen;
        calls = 0;
        win32Calls.*Entry = &Call;
    }
};

// One failure by default, which shows whether the layer tries again or gives up.
// ReadWholeReadOnly, for instance, denies the first open, and the read-only open after it
// succeeds.
template <auto Entry>
Fault Fail(DWORD code, int from = 1, int count = 1) {
    return {&StandIn<Entry>::Install, from, count, code, true};
}

// Applies to every call by default, unlike Fail, because an odd answer is meant to last. The last
// error is left alone, so the layer has the returned value to go by and nothing else.
template <auto Entry>
Fault Return(DWORD value, int from = 1, int count = Always) {
    return {&StandIn<Entry>::Install, from, count, value, false};
}

// What the layer holds open through the table, and the closes of handles it
// never opened; and the length of each pause of its retries, which take no
// time here.
std::set<HANDLE> openHandles;
int strayCloses = 0;
std::vector<DWORD> pauses;

// A failed open is passed through unrecorded, since it leaves nothing to close and would otherwise
// show up as a handle left open.
HANDLE Opened(HANDLE handle) {
    if (handle != INVALID_HANDLE_VALUE) openHandles.insert(handle);
    return handle;
}

// Erasing tells whether the handle was still held. An unknown handle, or one closed a second time,
// is counted and refused as the system would refuse it, and does not go on to the system, where
// the same value might by now belong to something else in the process.
bool Closing(HANDLE handle) {
    if (openHandles.erase(handle) == 1) return true;
    ++strayCloses;
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
}

// The trackers call the system's functions by their global names. Going through win32Calls would
// lead back into the tracker, or into the fault installed over it.
HANDLE WINAPI TrackedCreateFileW(LPCWSTR path, DWORD access, DWORD share,
                                 LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD flags,
                                 HANDLE model) {
    return Opened(::CreateFileW(path, access, share, security, disposition, flags, model));
}
HANDLE WINAPI TrackedFindFirstFileW(LPCWSTR path, LPWIN32_FIND_DATAW found) {
    return Opened(::FindFirstFileW(path, found));
}
// The short circuit matters: a stray close ends at Closing with ERROR_INVALID_HANDLE set, and the
// system's close runs just for handles taken out of the set.
BOOL WINAPI TrackedCloseHandle(HANDLE handle) { return Closing(handle) && ::CloseHandle(handle); }
BOOL WINAPI TrackedFindClose(HANDLE handle) { return Closing(handle) && ::FindClose(handle); }
// Returns at once, so a case with nine retries costs no time. The recorded lengths are compared
// with the expected pauses afterwards.
void WINAPI CountedPause(DWORD ms) { pauses.push_back(ms); }

// Stand-ins that answer with more than a number.
DWORD addedAttributes = 0;
// The pointer is kept, not the text, so a text given to a case has to outlive its run. The cases
// pass string literals, which do.
const wchar_t* answer = L"";

// Counts looks that found something. A look at a missing path does not advance it, so from = 2
// means the second existing path the layer asks about, however many absent ones it asks about in
// between.
int attributeCalls = 0;
int attributesFrom = 1;

// The attributes of a path with these added, from call attributesFrom on.
DWORD WINAPI WithAttributes(LPCWSTR path) {
    // The real attributes come first, so a missing path stays missing and the real bits survive: a
    // folder given the reparse bit still shows as a folder too, as a linked folder does.
    const DWORD attributes = ::GetFileAttributesW(path);
    // The order of the two tests is what keeps failed looks out of the count, since the increment
    // is skipped when the first test already holds.
    if (attributes == INVALID_FILE_ATTRIBUTES || ++attributeCalls < attributesFrom) {
        return attributes;
    }
    return attributes | addedAttributes;
}
// Example: Attributes(FILE_ATTRIBUTE_REPARSE_POINT, 2) shows the first existing path as it is and
// each later one as a link. That is how MakeFolderOverALink reaches the file itself instead of
// stopping at the folder that holds it.
Fault Attributes(DWORD added, int from = 1) {
    return {[](const Fault& f) {
                addedAttributes = f.value;
                attributeCalls = 0;
                attributesFrom = f.from;
                win32Calls.GetFileAttributesW = WithAttributes;
            },
            from, Always, added, false};
}

DWORD informationAttributes = 0;

// A handle's information with these attributes added and a made-up identity.
BOOL WINAPI MadeUpInformation(HANDLE handle, LPBY_HANDLE_FILE_INFORMATION info) {
    // The system is asked first, so a bad handle still fails and the fields not replaced below
    // stay real.
    if (!::GetFileInformationByHandle(handle, info)) return FALSE;
    info->dwFileAttributes |= informationAttributes;
    // These give the identity the folder cases expect. 0x1234 is 4660, and the two halves of the
    // index join to 5 * 4294967296 + 6 = 21474836486, hence "folder 4660:21474836486". A high half
    // that was dropped or swapped with the low one would show.
    info->dwVolumeSerialNumber = 0x1234;
    info->nFileIndexHigh = 5;
    info->nFileIndexLow = 6;
    return TRUE;
}
// Information(0) adds no attribute and just fixes the identity, which would otherwise differ from
// one disk to the next and could not be written into the table.
Fault Information(DWORD added) {
    return {[](const Fault& f) {
                informationAttributes = f.value;
                win32Calls.GetFileInformationByHandle = MadeUpInformation;
            },
            1, Always, added, false};
}

// Follows the convention of GetCurrentDirectoryW and its like. A text that fits is copied and its
// length returned without the terminator; otherwise the buffer is untouched and the size needed,
// terminator included, is returned. "C:\work" has 7 characters: a size of 8 gives 7, a size of 7
// gives 8.
DWORD Answer(LPWSTR buffer, DWORD size) {
    const DWORD length = static_cast<DWORD>(std::wcslen(answer));
    if (length >= size) return length + 1;
    std::wcscpy(buffer, answer);
    return length;
}
DWORD WINAPI FinalPathAnswer(HANDLE, LPWSTR buffer, DWORD size, DWORD) {
    return Answer(buffer, size);
}
// Writes straight into buffer and ignores the flags, so it suits a caller that brings its own
// buffer, not one that asks FormatMessageW to allocate the text.
DWORD WINAPI MessageAnswer(DWORD, LPCVOID, DWORD, DWORD, LPWSTR buffer, DWORD size, va_list*) {
    return Answer(buffer, size);
}
DWORD WINAPI EnvironmentAnswer(LPCWSTR, LPWSTR buffer, DWORD size) { return Answer(buffer, size); }
// GetCurrentDirectoryW takes the size before the buffer, the other way round from
// GetEnvironmentVariableW.
DWORD WINAPI CurrentFolderAnswer(DWORD size, LPWSTR buffer) { return Answer(buffer, size); }

template <auto Entry, auto StandInFunction>
Fault Answering(const wchar_t* text) {
    Fault fault{[](const Fault& f) {
                    answer = f.text;
                    win32Calls.*Entry = StandInFunction;
                },
                1, Always, 0, false};
    fault.text = text;
    return fault;
}
Fault FinalPath(const wchar_t* text) {
    return Answering<&Win32Calls::GetFinalPathNameByHandleW, FinalPathAnswer>(text);
}
Fault Message(const wchar_t* text) {
    return Answering<&Win32Calls::FormatMessageW, MessageAnswer>(text);
}
Fault Environment(const wchar_t* text) {
    return Answering<&Win32Calls::GetEnvironmentVariableW, EnvironmentAnswer>(text);
}
Fault CurrentFolder(const wchar_t* text) {
    return Answering<&Win32Calls::GetCurrentDirectoryW, CurrentFolderAnswer>(text);
}

// Copies the file, then fails as a disk that filled up meanwhile would.
BOOL WINAPI CopyThenFail(LPCWSTR from, LPCWSTR to, BOOL failIfThere) {
    ::CopyFileW(from, to, failIfThere);
    // Set after the real copy, which may change the last error itself. The copied file stays on
    // disk, so the case passes only when the layer removes it.
    SetLastError(ERROR_DISK_FULL);
    return FALSE;
}
Fault PartialCopy() {
    return {[](const Fault&) { win32Calls.CopyFileW = CopyThenFail; }, 1, Always, 0, false};
}

// Writes at most half of what it is given, so every write is short.
BOOL WINAPI HalfWrite(HANDLE file, LPCVOID bytes, DWORD size, LPDWORD written, LPOVERLAPPED) {
    // Rounding up keeps the writes moving: 1000 bytes become 500, 7 become 4, and 1 stays 1.
    // Rounded down, a last single byte would be written as nothing each time, and a loop over the
    // remaining bytes would not end.
    return ::WriteFile(file, bytes, (size + 1) / 2, written, nullptr);
}
Fault ShortWrites() {
    return {[](const Fault&) { win32Calls.WriteFile = HalfWrite; }, 1, Always, 0, false};
}

// Closes the handle and says that it failed, as a close that loses
// write-behind data on a network share does.
BOOL WINAPI FailingClose(HANDLE handle) {
    // The handle is really closed and leaves openHandles, so the case does not report it as left
    // open and the temporary file can be deleted. The error is set afterwards because the real
    // close may change it.
    TrackedCloseHandle(handle);
    SetLastError(ERROR_NETNAME_DELETED);
    return FALSE;
}
Fault CloseFails() {
    return {[](const Fault&) { win32Calls.CloseHandle = FailingClose; }, 1, Always, 0, false};
}

// The free bytes the system reports for any folder.
ULONGLONG reportedFree = 0;

// Fills in the bytes available to the calling user, which a quota can make fewer than the disk's
// free bytes. The two totals are not touched, as a caller may pass null for them.
BOOL WINAPI ReportFree(LPCWSTR, PULARGE_INTEGER available, PULARGE_INTEGER, PULARGE_INTEGER) {
    available->QuadPart = reportedFree;
    return TRUE;
}
// The amount travels in a DWORD, so the most it can report is 0xFFFFFFFF, one byte short of 4 GiB.
Fault FreeSpace(DWORD bytes) {
    return {[](const Fault& f) {
                reportedFree = f.value;
                win32Calls.GetDiskFreeSpaceExW = ReportFree;
            },
            1, Always, bytes, false};
}

// The system's own text for code, without the closing period and line break.
std::string SystemReason(DWORD code) {
    wchar_t text[512] = {};
    // The expected words are asked of the system at run time, not written out, because they depend
    // on its language. No arguments are given, so inserts such as %1 have to be ignored. The call
    // bypasses the table, and a faulted FormatMessageW does not change it.
    const DWORD length =
        ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                         0, text, 512, nullptr);
    // Room for the worst case, since a UTF-16 unit takes at most three bytes in UTF-8. The resize
    // then cuts the string to the bytes really written.
    std::string narrow(4 * length, '\0');
    narrow.resize(::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), narrow.data(),
                                        static_cast<int>(narrow.size()), nullptr, nullptr));
    // Trims any run of blanks, periods and line breaks at the end: "Disk full.\r\n" becomes "Disk
    // full". When nothing else is there, find_last_not_of gives npos, npos + 1 is 0, and the whole
    // string goes.
    narrow.erase(narrow.find_last_not_of(" .\r\n") + 1);
    return narrow;
}

// Expected after a sharing violation. An access denied that was retried just as often ends in the
// system's bare text, since no other program need be the cause.
const std::string Advice = " (another program has the file open: close it, then try again)";
constexpr char OldContent[] = "old content\r\n";
const std::string NewContent(3000, 'n');

// What an operation gave: its value in words, and the failure it reported.
struct Outcome {
    std::string value;
    FileError error;
};

using Operation = Outcome (*)(FileSystem& files, const std::string& folder);

// The error is carried along on success as well. The test compares path, code and reason in every
// case, so an operation that succeeds but leaves an error behind, perhaps from a first try, fails
// its case.
Outcome OkOrFailed(const FileResult& result, const std::string& then = "") {
    return {(result.ok ? "ok" : "failed") + then, result.error};
}

Outcome ReadWhole(FileSystem& files, const std::string& folder) {
    FileContent content;
    const FileResult read = files.ReadWholeFile(folder + "file", 1 << 20, content);
    return OkOrFailed(read, read.ok ? ", read " + std::string(content.Bytes()) : "");
}

// Each step runs only if the one before it succeeded, so result ends up holding the first failure
// and is not overwritten by a later step.
Outcome ReadOpened(FileSystem& files, const std::string& folder) {
    std::unique_ptr<InputFile> file;
    FileResult result = files.OpenForReading(folder + "file", file);
    std::string content;
    std::uint64_t size = 0;
    if (result.ok) result = file->Size(size);
    if (result.ok) {
        // The size reported beforehand decides how much is asked for. Fewer bytes than that have
        // to count as a failure, not as a shorter content.
        content.resize(size);
        result = ReadExactly(*file, folder + "file", content);
    }
    return OkOrFailed(result, result.ok ? ", read " + content : "");
}

// What stands at path after the operation.
std::string Holds(const std::string& path) {
    const std::string name = path.substr(path.rfind('\\') + 1);
    // std::filesystem asks the system directly and not through the table, so the faults still
    // installed at this point do not distort what is found.
    if (!std::filesystem::exists(path)) return ", nothing at " + name;
    if (std::filesystem::is_directory(path)) return ", " + name + " is a folder";
    // Content that is neither the old nor the new is given in full, which is how the cases that
    // peek at a lock see its marker unchanged.
    const std::string content = ReadBytes(path);
    return ", " + name + " holds " +
           (content == NewContent   ? "the new content"
            : content == OldContent ? "the old content"
                                    : content);
}

// Takes a replacement through all its steps in the order they need, stopping at the first failure.
// The file's own name must hold the old content whole until the commit, so each failing case
// expects "the old content".
Outcome Replace(FileSystem& files, const std::string& folder) {
    FileResult result;
    {
        // Declared in an inner block so that the replacement is destroyed before Holds looks:
        // whatever it clears up at its end has then happened.
        std::unique_ptr<ReplacementFile> file;
        result = files.BeginReplacement(folder + "file", file);
        // Two writes, of 1000 and 2000 bytes, let ReplaceWriteDiskFull fail the second after the
        // first has gone through, when part of the new content is already in the temporary file.
        if (result.ok) result = file->Write(NewContent.substr(0, 1000));
        if (result.ok) result = file->Write(NewContent.substr(1000));
        if (result.ok) result = file->Complete();
        if (result.ok) result = file->Commit();
    }
    return OkOrFailed(result, Holds(folder + "file"));
}

// Source and target lie in different folders, so a failure's path shows which side it is about:
// "file" for the copy itself, "folder\copy.tmp" for what is done to the copy afterwards.
Outcome Copy(FileSystem& files, const std::string& folder) {
    const FileResult copied = files.CopyFile(folder + "file", folder + "folder\\copy");
    return OkOrFailed(copied, Holds(folder + "folder\\copy"));
}

Outcome MakeFolder(FileSystem& files, const std::string& folder) {
    const FileResult made = files.CreateFolder(folder + "new");
    return OkOrFailed(made, Holds(folder + "new"));
}

Outcome MakeFolderOverFile(FileSystem& files, const std::string& folder) {
    const FileResult made = files.CreateFolder(folder + "file");
    return OkOrFailed(made, Holds(folder + "file"));
}

// Runs operation with folder as the working folder, as for paths given
// relative to it on the command line.
template <typename Operation>
auto InWorkingFolder(const std::string& folder, Operation operation) {
    // The working folder belongs to the whole process, so it is put back before returning. Windows
    // also refuses to remove a folder that is some process's working folder, which would get in
    // the way of clearing up the test's folder.
    const std::filesystem::path working = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    const auto result = operation();
    std::filesystem::current_path(working);
    return result;
}

// A folder made in a folder named relatively; the failure's path is made
// whole again for the check.
Outcome MakeFolderRelative(FileSystem& files, const std::string& folder) {
    std::filesystem::create_directory(folder + "f");
    const FileResult made = InWorkingFolder(folder, [&] { return files.CreateFolder("f\\new"); });
    Outcome outcome = OkOrFailed(made, Holds(folder + "f\\new"));
    // An empty path is left empty, as it means that no failure was reported. Otherwise "f" becomes
    // the test's folder plus "f", which is the form the test compares with.
    if (!outcome.error.path.empty()) outcome.error.path = folder + outcome.error.path;
    return outcome;
}

Outcome RemoveFolder(FileSystem& files, const std::string& folder) {
    return OkOrFailed(files.RemoveEmptyFolder(folder + "folder"));
}

Outcome Writable(FileSystem& files, const std::string& folder) {
    return OkOrFailed(files.CheckWritable(folder + "folder"));
}

// The names stand in the order of LockOutcome's values and are picked by number. A value added or
// moved there needs the same change here, or the cases compare wrong words.
std::string Named(LockOutcome outcome) {
    const char* const names[] = {"held", "busy", "in the way", "failed"};
    return names[static_cast<int>(outcome)];
}

Outcome Lock(FileSystem& files, const std::string& folder) {
    std::unique_ptr<FolderLock> lock;
    FileError error;
    const LockOutcome outcome = files.LockFolder(folder, lock, error);
    // ", locked" appears when a lock object was handed over, so "held" without one and "busy" with
    // one both miss the expected value. The lock is let go when this function returns, before the
    // test looks for handles left open.
    return {Named(outcome) + (lock ? ", locked" : ""), error};
}

// A look at the lock, which leaves whatever stands at its name.
Outcome Peek(FileSystem& files, const std::string& folder) {
    FileError error;
    // For a look, "held" means that the lock could have been had, not that someone else has it,
    // which is "busy". With nothing at the name the case expects "held" and still nothing there,
    // so the look must not create the file.
    const LockOutcome outcome = files.PeekLock(folder, error);
    return {Named(outcome) + Holds(folder + "pk2devpatch.lock"), error};
}

Outcome PeekOverMarked(FileSystem& files, const std::string& folder) {
    WriteBytes(folder + "pk2devpatch.lock", "pk2devpatch folder lock\r\n");
    return Peek(files, folder);
}

// The lock file of a run cut short, which the lock replaces.
Outcome LockOverStale(FileSystem& files, const std::string& folder) {
    // An empty file is what a run leaves when it ends between creating the lock file and writing
    // the marker into it, so it counts as stale just as a marked one does.
    WriteBytes(folder + "pk2devpatch.lock", "");
    return Lock(files, folder);
}

// The lock file of a run cut short after it wrote its marker.
Outcome LockOverMarked(FileSystem& files, const std::string& folder) {
    WriteBytes(folder + "pk2devpatch.lock", "pk2devpatch folder lock\r\n");
    return Lock(files, folder);
}

// A file of that name that this program did not make.
Outcome LockOverForeign(FileSystem& files, const std::string& folder) {
    // The file begins with the exact marker and goes on. The expected "in the way" therefore
    // depends on the layer comparing the whole content, not just its beginning.
    WriteBytes(folder + "pk2devpatch.lock", "pk2devpatch folder lock\r\nand more");
    return Lock(files, folder);
}

Outcome FreeSpaceOf(FileSystem& files, const std::string& folder) {
    std::uint64_t bytes = 0;
    if (!files.FreeBytes(folder, bytes)) return {"not said", {}};
    return {std::to_string(bytes) + " bytes free", {}};
}

Outcome Inspected(FileSystem& files, const std::string& path) {
    const PathInfo info = files.Inspect(path);
    // Picked by number like the lock's names, so the order must follow PathKind. The link's target
    // and the folder's identity are added just for those two kinds.
    const char* const kinds[] = {"absent", "file",  "hidden file",  "folder",
                                 "link",   "other", "uninspectable"};
    std::string value = kinds[static_cast<int>(info.kind)];
    if (info.kind == PathKind::Link) value += " to " + info.linkTarget;
    if (info.kind == PathKind::Folder) {
        value +=
            " " + std::to_string(info.identity.volume) + ":" + std::to_string(info.identity.index);
    }
    return {value, info.error};
}

Outcome InspectFile(FileSystem& files, const std::string& folder) {
    return Inspected(files, folder + "file");
}

Outcome InspectFolder(FileSystem& files, const std::string& folder) {
    // Given with a trailing backslash, while InspectFolderDenied expects the failure to name
    // "folder" without it.
    return Inspected(files, folder + "folder\\");
}

Outcome InspectDriveRoot(FileSystem& files, const std::string&) { return Inspected(files, "C:\\"); }

Outcome Exists(FileSystem& files, const std::string& folder) {
    return {files.FileExists(folder + "file") ? "exists" : "does not exist", {}};
}

// A relative name that would find "file" as a pattern.
Outcome ExistsRelativePattern(FileSystem& files, const std::string& folder) {
    const bool exists = InWorkingFolder(folder, [&] { return files.FileExists("*ile"); });
    return {exists ? "exists" : "does not exist", {}};
}

Outcome ReadOnly(FileSystem& files, const std::string& folder) {
    return {files.IsReadOnly(folder + "file") ? "read-only" : "writable", {}};
}

Outcome Working(FileSystem& files, const std::string&) { return {files.WorkingFolder(), {}}; }

Outcome PerUser(FileSystem& files, const std::string&) {
    return {files.PerUserFolderOf("C:\\Program Files\\Programmer\\"), {}};
}

Outcome PerUserOnAShare(FileSystem& files, const std::string&) {
    // A share has no drive letter to drop, so an empty answer is expected even though the
    // environment names a folder.
    return {files.PerUserFolderOf("\\\\server\\share\\Programmer\\"), {}};
}

// The faults of one case: none, one or two, on different entries.
struct Faults {
    Faults() = default;
    // Not explicit on purpose: a row of the table can then give a single Fault where Faults is
    // wanted.
    Faults(Fault one) : list{one} {}
    std::vector<Fault> list;
};

const Faults NoFault;

Faults Both(Fault first, Fault second) {
    Faults both(first);
    both.list.push_back(second);
    return both;
}

// Rows fill these members by position, so a new member belongs at the end, and a row that needs a
// late one must spell out those before it. ReadWholeHeldForAMoment writes "", "", 0, "" to reach
// its two pauses.
struct FaultCase {
    const char* name;
    Operation run;
    Faults faults;
    std::string value;
    const char* operation = "";  // of the failure; empty when none is reported
    // May be set while operation is empty: a lock file that is in the way is named, although no
    // operation failed.
    const char* at = "";         // the path that failed, below the test's folder
    DWORD code = 0;
    std::string reason = {};  // empty: the system's own text for code
    // The default of 0 is checked too, so a case without this value fails if the layer waits at
    // all. Nine pauses stand for ten tries, as there is none after the last.
    int pauses = 0;           // between the retries of a passing refusal
};

// GoogleTest finds this by the argument's namespace and prints a failing case by its name; without
// it the parameter would be shown as raw bytes.
void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }

const std::string Unnamed = "link to a place the system does not name";
const std::string Linked = "it is a link, which is not followed";

std::vector<FaultCase> FaultCases() {
    using C = Win32Calls;
    const std::string readOld = "ok, read " + std::string(OldContent);
    const std::string kept = "failed, file holds the old content";
    const std::string replaced = "ok, file holds the new content";
    return {
        // Reading a whole file: read-write first, then read-only with retries.
        {"ReadWhole", ReadWhole, NoFault, readOld},
        {"ReadWholeHeldElsewhere", ReadWhole,
         Fail<&C::CreateFileW>(ERROR_SHARING_VIOLATION, 1, Always), "failed", "open", "file",
         ERROR_SHARING_VIOLATION, SystemReason(ERROR_SHARING_VIOLATION) + Advice, 9},
        {"ReadWholeDeniedForAMoment", ReadWhole, Fail<&C::CreateFileW>(ERROR_ACCESS_DENIED, 1, 3),
         readOld, "", "", 0, "", 2},
        {"ReadWholeHeldForAMoment", ReadWhole, Fail<&C::CreateFileW>(ERROR_SHARING_VIOLATION, 1, 3),
         readOld, "", "", 0, "", 2},
        {"ReadWholeReadOnly", ReadWhole, Fail<&C::CreateFileW>(ERROR_ACCESS_DENIED), readOld},
        {"ReadWholePathNotFound", ReadWhole, Fail<&C::CreateFileW>(ERROR_PATH_NOT_FOUND, 1, 2),
         "failed", "open", "file", ERROR_PATH_NOT_FOUND},
        {"ReadWholeSizeFails", ReadWhole, Fail<&C::GetFileSizeEx>(ERROR_ACCESS_DENIED), "failed",
         "size", "file", ERROR_ACCESS_DENIED},
        {"ReadWholeReadFails", ReadWhole, Fail<&C::ReadFile>(ERROR_CRC), "failed", "read", "file",
         ERROR_CRC},
        {"ReadWholeShortRead", ReadWhole, Return<&C::ReadFile>(TRUE), "failed", "read", "file", 0,
         "the file changed while it was read"},
        {"ReadWholeOpensALink", ReadWhole, Information(FILE_ATTRIBUTE_REPARSE_POINT), "failed",
         "open", "file", ERROR_CANT_ACCESS_FILE, Linked},
        {"ReadWholeUninformed", ReadWhole,
         Fail<&C::GetFileInformationByHandle>(ERROR_ACCESS_DENIED), readOld},
        // A file opened to be read in pieces.
        {"ReadOpened", ReadOpened, NoFault, readOld},
        {"ReadOpenedHeldElsewhere", ReadOpened,
         Fail<&C::CreateFileW>(ERROR_SHARING_VIOLATION, 1, Always), "failed", "open", "file",
         ERROR_SHARING_VIOLATION, SystemReason(ERROR_SHARING_VIOLATION) + Advice, 9},
        {"ReadOpenedALink", ReadOpened, Information(FILE_ATTRIBUTE_REPARSE_POINT), "failed", "open",
         "file", ERROR_CANT_ACCESS_FILE, Linked},
        {"ReadOpenedSizeFails", ReadOpened, Fail<&C::GetFileSizeEx>(ERROR_ACCESS_DENIED), "failed",
         "size", "file", ERROR_ACCESS_DENIED},
        {"ReadOpenedReadFails", ReadOpened, Fail<&C::ReadFile>(ERROR_CRC, 2), "failed", "read",
         "file", ERROR_CRC},
        {"ReadOpenedShortRead", ReadOpened, Return<&C::ReadFile>(TRUE), "failed", "read", "file", 0,
         "the file changed while it was read"},
        // New content for a file: created, written, flushed, closed, renamed.
        {"Replace", Replace, NoFault, replaced},
        {"ReplaceCreateDenied", Replace, Fail<&C::CreateFileW>(ERROR_ACCESS_DENIED, 1, Always),
         kept, "create", "file.tmp", ERROR_ACCESS_DENIED, "", 9},
        {"ReplaceCreateInvalidName", Replace, Fail<&C::CreateFileW>(ERROR_INVALID_NAME), kept,
         "create", "file.tmp", ERROR_INVALID_NAME},
        {"ReplaceWriteDiskFull", Replace, Fail<&C::WriteFile>(ERROR_DISK_FULL, 2), kept, "write",
         "file.tmp", ERROR_DISK_FULL},
        {"ReplaceShortWrites", Replace, ShortWrites(), replaced},
        {"ReplaceFlushDiskFull", Replace, Fail<&C::FlushFileBuffers>(ERROR_DISK_FULL), kept,
         "flush", "file.tmp", ERROR_DISK_FULL},
        {"ReplaceCloseFails", Replace, CloseFails(), kept, "close", "file.tmp",
         ERROR_NETNAME_DELETED},
        {"ReplaceRenameHeldElsewhere", Replace,
         Fail<&C::MoveFileExW>(ERROR_SHARING_VIOLATION, 1, Always), kept, "rename", "file.tmp",
         ERROR_SHARING_VIOLATION, SystemReason(ERROR_SHARING_VIOLATION) + Advice, 9},
        {"ReplaceRenameDeniedForAMoment", Replace, Fail<&C::MoveFileExW>(ERROR_ACCESS_DENIED, 1, 2),
         replaced, "", "", 0, "", 2},
        {"ReplaceRenameDiskFull", Replace, Fail<&C::MoveFileExW>(ERROR_DISK_FULL), kept, "rename",
         "file.tmp", ERROR_DISK_FULL},
        // A copy: made under its temporary name, flushed, renamed.
        {"Copy", Copy, NoFault, "ok, copy holds the old content"},
        {"CopyDiskFull", Copy, PartialCopy(), "failed, nothing at copy", "copy", "file",
         ERROR_DISK_FULL},
        {"CopyFromALink", Copy, Attributes(FILE_ATTRIBUTE_REPARSE_POINT), "failed, nothing at copy",
         "copy", "file", ERROR_CANT_ACCESS_FILE, Linked},
        {"CopyOpenToFlushDenied", Copy, Fail<&C::CreateFileW>(ERROR_ACCESS_DENIED, 1, Always),
         "failed, nothing at copy", "open", "folder\\copy.tmp", ERROR_ACCESS_DENIED, "", 9},
        {"CopyFlushDiskFull", Copy, Fail<&C::FlushFileBuffers>(ERROR_DISK_FULL),
         "failed, nothing at copy", "flush", "folder\\copy.tmp", ERROR_DISK_FULL},
        {"CopyOfAReadOnlyFile", Copy, Attributes(FILE_ATTRIBUTE_READONLY),
         "ok, copy holds the old content"},
        {"CopyWhoseReadOnlyAttributeStays", Copy,
         Both(Attributes(FILE_ATTRIBUTE_READONLY),
              Fail<&C::SetFileAttributesW>(ERROR_ACCESS_DENIED, 2)),
         "failed, nothing at copy", "set attributes", "folder\\copy.tmp", ERROR_ACCESS_DENIED},
        {"CopyRenameHeldElsewhere", Copy, Fail<&C::MoveFileExW>(ERROR_SHARING_VIOLATION, 1, Always),
         "failed, nothing at copy", "rename", "folder\\copy.tmp", ERROR_SHARING_VIOLATION,
         SystemReason(ERROR_SHARING_VIOLATION) + Advice, 9},
        // Folders.
        {"MakeFolder", MakeFolder, NoFault, "ok, new is a folder"},
        {"MakeFolderOverAFile", MakeFolderOverFile, NoFault, kept, "create folder", "file",
         ERROR_ALREADY_EXISTS},
        {"MakeFolderOverALink", MakeFolderOverFile, Attributes(FILE_ATTRIBUTE_REPARSE_POINT, 2),
         kept, "create folder", "file", ERROR_CANT_ACCESS_FILE, Linked},
        {"MakeFolderRelative", MakeFolderRelative, NoFault, "ok, new is a folder"},
        {"MakeFolderInALinkedFolder", MakeFolderRelative, Attributes(FILE_ATTRIBUTE_REPARSE_POINT),
         "failed, nothing at new", "create folder", "f", ERROR_CANT_ACCESS_FILE, Linked},
        {"MakeFolderPathNotFound", MakeFolder, Fail<&C::CreateDirectoryW>(ERROR_PATH_NOT_FOUND),
         "failed, nothing at new", "create folder", "new", ERROR_PATH_NOT_FOUND},
        {"RemoveFolder", RemoveFolder, NoFault, "ok"},
        {"RemoveFolderNotEmpty", RemoveFolder, Fail<&C::RemoveDirectoryW>(ERROR_DIR_NOT_EMPTY),
         "failed", "remove", "folder", ERROR_DIR_NOT_EMPTY},
        {"Writable", Writable, NoFault, "ok"},
        {"WritableDenied", Writable, Fail<&C::CreateFileW>(ERROR_ACCESS_DENIED), "failed", "write",
         "folder", ERROR_ACCESS_DENIED},
        {"WritableWriteProtected", Writable, Fail<&C::CreateFileW>(ERROR_WRITE_PROTECT), "failed",
         "write", "folder", ERROR_WRITE_PROTECT},
        // The folder's lock, and the lock file of a run cut short.
        {"Lock", Lock, NoFault, "held, locked"},
        {"LockCreateDenied", Lock, Fail<&C::CreateFileW>(ERROR_ACCESS_DENIED), "failed", "lock",
         "pk2devpatch.lock", ERROR_ACCESS_DENIED},
        {"LockCreateSaysAlreadyExists", Lock, Fail<&C::CreateFileW>(ERROR_ALREADY_EXISTS),
         "held, locked"},
        {"LockOverStale", LockOverStale, NoFault, "held, locked"},
        {"LockOverMarked", LockOverMarked, NoFault, "held, locked"},
        {"LockOverForeign", LockOverForeign, NoFault, "in the way", "", "pk2devpatch.lock"},
        {"LockOverStaleHeld", LockOverStale, Fail<&C::CreateFileW>(ERROR_SHARING_VIOLATION, 2),
         "busy"},
        {"LockOverStaleBeingDeleted", LockOverStale, Fail<&C::CreateFileW>(ERROR_ACCESS_DENIED, 2),
         "busy"},
        {"LockOverStaleNotReady", LockOverStale, Fail<&C::CreateFileW>(ERROR_NOT_READY, 2),
         "failed", "lock", "pk2devpatch.lock", ERROR_NOT_READY},
        {"LockOverStaleUnreadable", LockOverStale, Fail<&C::ReadFile>(ERROR_CRC), "in the way", "",
         "pk2devpatch.lock"},
        {"LockOverStaleDeleteHeld", LockOverStale, Fail<&C::DeleteFileW>(ERROR_SHARING_VIOLATION),
         "busy"},
        {"LockOverStaleDeleteDenied", LockOverStale, Fail<&C::DeleteFileW>(ERROR_ACCESS_DENIED),
         "failed", "delete", "pk2devpatch.lock", ERROR_ACCESS_DENIED},
        // Seemingly gone, then removed: two tries, and the lock is still not had.
        {"LockOverStaleThatSeemedGone", LockOverStale,
         Fail<&C::GetFileAttributesW>(ERROR_FILE_NOT_FOUND), "busy"},
        {"LockOverAStaleLink", LockOverStale, Attributes(FILE_ATTRIBUTE_REPARSE_POINT),
         "in the way", "", "pk2devpatch.lock"},
        {"LockOverAStaleFolder", LockOverStale, Attributes(FILE_ATTRIBUTE_DIRECTORY), "in the way",
         "", "pk2devpatch.lock"},
        {"LockOverAStaleDevice", LockOverStale, Attributes(FILE_ATTRIBUTE_DEVICE), "in the way", "",
         "pk2devpatch.lock"},
        {"LockAlwaysStale", LockOverStale, Fail<&C::CreateFileW>(ERROR_FILE_EXISTS, 3), "busy"},
        {"LockOverStaleUninspectable", LockOverStale,
         Fail<&C::GetFileAttributesW>(ERROR_ACCESS_DENIED), "failed", "lock", "pk2devpatch.lock",
         ERROR_ACCESS_DENIED},
        // A look at the lock: what LockFolder would find, with nothing removed.
        {"Peek", Peek, NoFault, "held, nothing at pk2devpatch.lock"},
        {"PeekOverMarked", PeekOverMarked, NoFault,
         "held, pk2devpatch.lock holds pk2devpatch folder lock\r\n"},
        {"PeekOverHeld", PeekOverMarked, Fail<&C::CreateFileW>(ERROR_SHARING_VIOLATION),
         "busy, pk2devpatch.lock holds pk2devpatch folder lock\r\n"},
        {"PeekOverUnreadable", PeekOverMarked, Fail<&C::ReadFile>(ERROR_CRC),
         "in the way, pk2devpatch.lock holds pk2devpatch folder lock\r\n", "", "pk2devpatch.lock"},
        {"PeekNotReady", PeekOverMarked, Fail<&C::CreateFileW>(ERROR_NOT_READY),
         "failed, pk2devpatch.lock holds pk2devpatch folder lock\r\n", "lock", "pk2devpatch.lock",
         ERROR_NOT_READY},
        {"PeekUninspectable", Peek, Fail<&C::GetFileAttributesW>(ERROR_ACCESS_DENIED),
         "failed, nothing at pk2devpatch.lock", "lock", "pk2devpatch.lock", ERROR_ACCESS_DENIED},
        // The bytes this user may still write.
        {"FreeBytes", FreeSpaceOf, FreeSpace(1000), "1000 bytes free"},
        {"FreeBytesNotSaid", FreeSpaceOf, Fail<&C::GetDiskFreeSpaceExW>(ERROR_NOT_READY),
         "not said"},
        // What stands at a path.
        {"InspectFile", InspectFile, NoFault, "file"},
        {"InspectHiddenFile", InspectFile, Attributes(FILE_ATTRIBUTE_HIDDEN), "hidden file"},
        {"InspectSystemFile", InspectFile, Attributes(FILE_ATTRIBUTE_SYSTEM), "hidden file"},
        {"InspectDevice", InspectFile, Attributes(FILE_ATTRIBUTE_DEVICE), "other"},
        {"InspectFileNotFound", InspectFile, Fail<&C::GetFileAttributesW>(ERROR_FILE_NOT_FOUND),
         "absent"},
        {"InspectPathNotFound", InspectFile, Fail<&C::GetFileAttributesW>(ERROR_PATH_NOT_FOUND),
         "absent"},
        {"InspectNotAFolder", InspectFile, Fail<&C::GetFileAttributesW>(ERROR_DIRECTORY), "absent"},
        {"InspectDenied", InspectFile, Fail<&C::GetFileAttributesW>(ERROR_ACCESS_DENIED),
         "uninspectable", "inspect", "file", ERROR_ACCESS_DENIED},
        {"InspectFolder", InspectFolder, Information(0), "folder 4660:21474836486"},
        // A drive's root that shows as a reparse point is a mounted volume.
        {"InspectDriveRoot", InspectDriveRoot,
         Both(Attributes(FILE_ATTRIBUTE_REPARSE_POINT), Information(0)), "folder 4660:21474836486"},
        {"InspectFolderDenied", InspectFolder, Fail<&C::GetFileAttributesW>(ERROR_ACCESS_DENIED),
         "uninspectable", "inspect", "folder", ERROR_ACCESS_DENIED},
        {"InspectFolderUnopenable", InspectFolder, Fail<&C::CreateFileW>(ERROR_ACCESS_DENIED),
         "folder 0:0"},
        {"InspectFolderUninformed", InspectFolder,
         Fail<&C::GetFileInformationByHandle>(ERROR_ACCESS_DENIED), "folder 0:0"},
        {"InspectLink", InspectFile,
         Both(Attributes(FILE_ATTRIBUTE_REPARSE_POINT), FinalPath(L"\\\\?\\C:\\elsewhere")),
         "link to C:\\elsewhere"},
        {"InspectLinkToAShare", InspectFile,
         Both(Attributes(FILE_ATTRIBUTE_REPARSE_POINT), FinalPath(L"\\\\?\\UNC\\server\\share\\x")),
         "link to \\\\server\\share\\x"},
        {"InspectLinkUnnamed", InspectFile,
         Both(Attributes(FILE_ATTRIBUTE_REPARSE_POINT),
              Fail<&C::GetFinalPathNameByHandleW>(ERROR_PROC_NOT_FOUND)),
         Unnamed},
        {"InspectLinkTooLongToName", InspectFile,
         Both(Attributes(FILE_ATTRIBUTE_REPARSE_POINT),
              Return<&C::GetFinalPathNameByHandleW>(32768)),
         Unnamed},
        {"InspectLinkUnopenable", InspectFile,
         Both(Attributes(FILE_ATTRIBUTE_REPARSE_POINT), Fail<&C::CreateFileW>(ERROR_ACCESS_DENIED)),
         Unnamed},
        // Questions that answer yes or no, and folders named for messages.
        {"Exists", Exists, NoFault, "exists"},
        {"ExistsUnsearchable", Exists, Fail<&C::FindFirstFileW>(ERROR_ACCESS_DENIED),
         "does not exist"},
        {"ExistsRelativePattern", ExistsRelativePattern, NoFault, "does not exist"},
        {"ReadOnly", ReadOnly, Attributes(FILE_ATTRIBUTE_READONLY), "read-only"},
        {"ReadOnlyUnknown", ReadOnly, Fail<&C::GetFileAttributesW>(ERROR_ACCESS_DENIED),
         "writable"},
        {"WorkingFolder", Working, CurrentFolder(L"C:\\work"), "C:\\work\\"},
        {"WorkingFolderUnknown", Working, Fail<&C::GetCurrentDirectoryW>(ERROR_ACCESS_DENIED),
         ".\\"},
        {"WorkingFolderGrownMeanwhile", Working, Return<&C::GetCurrentDirectoryW>(10, 1, 2), ".\\"},
        {"PerUserFolder", PerUser, Environment(L"C:\\Users\\u\\AppData\\Local"),
         "C:\\Users\\u\\AppData\\Local\\VirtualStore\\Program Files\\Programmer\\"},
        {"PerUserFolderUnset", PerUser, Fail<&C::GetEnvironmentVariableW>(ERROR_ENVVAR_NOT_FOUND),
         ""},
        {"PerUserFolderOnAShare", PerUserOnAShare, Environment(L"C:\\Local"), ""},
        {"PerUserFolderTooLong", PerUser, Return<&C::GetEnvironmentVariableW>(MAX_PATH), ""},
        {"PerUserFolderUnresolved", PerUser,
         Both(Environment(L"C:\\Local"), Fail<&C::GetFullPathNameW>(ERROR_INVALID_NAME)), ""},
        // The system's reason, from its own text: the closing period, blanks
        // and line break go, and a code it has no text for is named.
        {"MessageText", MakeFolder,
         Both(Fail<&C::CreateDirectoryW>(ERROR_DISK_FULL), Message(L"Disk full.\r\n")),
         "failed, nothing at new", "create folder", "new", ERROR_DISK_FULL, "Disk full"},
        {"MessageTextWithInnerStops", MakeFolder,
         Both(Fail<&C::CreateDirectoryW>(ERROR_DISK_FULL), Message(L"No room. Free some. \r\n")),
         "failed, nothing at new", "create folder", "new", ERROR_DISK_FULL, "No room. Free some"},
        {"MessageTextMissing", MakeFolder,
         Both(Fail<&C::CreateDirectoryW>(ERROR_DISK_FULL),
              Fail<&C::FormatMessageW>(ERROR_MR_MID_NOT_FOUND)),
         "failed, nothing at new", "create folder", "new", ERROR_DISK_FULL, "system error 112"},
        {"MessageTextBlank", MakeFolder,
         Both(Fail<&C::CreateDirectoryW>(ERROR_DISK_FULL), Message(L" .\r\n")),
         "failed, nothing at new", "create folder", "new", ERROR_DISK_FULL, "system error 112"},
    };
}

// Layers three things on the table: the system's entries, the trackers from SetUp, and the case's
// faults on top. All of it comes off by copying the saved table back.
class Win32FaultTest : public FolderTest, public ::testing::WithParamInterface<FaultCase> {
protected:
    void SetUp() override {
        WriteBytes(folder_ / "file", OldContent);
        std::filesystem::create_directory(folder_ / "folder");
        // The records are globals that outlive a test, so what an earlier case left in them must
        // not count against this one.
        openHandles.clear();
        strayCloses = 0;
        pauses.clear();
        // The trackers have to be in place before the faults are installed, because a fault passes
        // its calls on to whatever it finds in the table. Installed the other way round, the
        // tracker would simply replace the fault.
        win32Calls.CreateFileW = TrackedCreateFileW;
        win32Calls.FindFirstFileW = TrackedFindFirstFileW;
        win32Calls.CloseHandle = TrackedCloseHandle;
        win32Calls.FindClose = TrackedFindClose;
        win32Calls.Sleep = CountedPause;
    }
    // Restores the table even when the body ends early, so that a fault does not carry over into
    // the next test.
    void TearDown() override { win32Calls = system_; }

    // Copied when the fixture is constructed, which is before SetUp changes any entry.
    const Win32Calls system_ = win32Calls;
};

// Runs one row: installs its faults, runs the operation, takes the faults away, then compares all
// that the operation gave and left behind. The operation's local objects are gone when it returns,
// so any handle still recorded after that was leaked.
TEST_P(Win32FaultTest, EndsInThePromisedValue) {
    const FaultCase& c = GetParam();
    for (const Fault& fault : c.faults.list) fault.install(fault);
    const Outcome outcome = c.run(*files_, Prefix());
    // Restored before the first check, so that the snapshot and the checks themselves do not run
    // into the faults.
    win32Calls = system_;
    EXPECT_EQ(outcome.value, c.value);
    // An operation is reported only with the failure the path, code and reason tell.
    EXPECT_EQ(*c.operation ? OperationWords(outcome.error.operation) : "", c.operation);
    // An empty at asks for an empty path; it does not stand for the test's folder itself.
    EXPECT_EQ(outcome.error.path, *c.at ? Prefix() + c.at : "");
    EXPECT_EQ(outcome.error.code, static_cast<int>(c.code));
    // Three sources: a reason written in the row, such as "Disk full"; the system's own text when
    // only an operation is named; and an empty text when no failure is expected.
    const std::string reason = !c.reason.empty() ? c.reason
                               : *c.operation    ? SystemReason(c.code)
                                                 : "";
    EXPECT_EQ(outcome.error.reason, reason);
    // With parentheses this builds c.pauses copies of 100, so 2 gives {100, 100} and 0 gives an
    // empty list. Braces would give the two elements 2 and 100 instead.
    EXPECT_EQ(pauses, std::vector<DWORD>(c.pauses, 100)) << "pauses of 100 ms each";
    EXPECT_TRUE(openHandles.empty()) << openHandles.size() << " handles left open";
    EXPECT_EQ(strayCloses, 0) << "closes of handles the layer never opened";
    // Covers every case, failing or not: a temporary file must have been renamed or removed by
    // now.
    for (const auto& [name, content] : Snapshot()) {
        EXPECT_FALSE(name.ends_with(".tmp")) << name;
    }
}

// The row's name becomes part of the test's name, so GoogleTest needs it to be unique and made of
// letters, digits or underscores, without blanks.
INSTANTIATE_TEST_SUITE_P(Calls, Win32FaultTest, ::testing::ValuesIn(FaultCases()),
                         [](const auto& info) { return std::string(info.param.name); });

class Win32RoomTest : public FolderTest {
protected:
    void TearDown() override { win32Calls = system_; }
    const Win32Calls system_ = win32Calls;
};

// A patch on a disk the system says has too little room refuses before it
// writes anything, naming the bytes free; one with room enough completes.
TEST_F(Win32RoomTest, APatchRefusesADiskWithoutRoomForWhatItWrites) {
    struct Case {
        const char* name;
        // A DWORD because FreeSpace takes one; the larger case uses its highest value.
        DWORD free;
        bool completes;
    };
    const Case cases[] = {
        {"1000 bytes free", 1000, false},
        {"4 GiB free", 0xFFFFFFFF, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case begins with no Saved folder and with both input files written anew, so nothing
        // the case before it did can influence the result.
        std::filesystem::remove_all(folder_ / "Saved");
        WriteBytes(DevicePath(), DeviceImageBuilder{}.Build());
        WriteBytes(ReadmePath(), "Readme\r\n\r\nDevice File Version 1.62.00\r\nPIC16F1933\r\n");
        // Taken after the inputs are written and before the run, so it can be compared as a whole:
        // a refusal must leave the same names with the same content.
        const auto before = Snapshot();
        const Fault fault = FreeSpace(c.free);
        fault.install(fault);
        RecordingHost host;
        PatchRun(host, *files_, Folder());
        // Put back inside the loop, because the next round writes its files and installs its fault
        // on a fresh table.
        win32Calls = system_;
        if (c.completes) {
            // The last call the host received tells how the run ended: "enable" after a completed
            // run, "close" after a refusal.
            EXPECT_EQ(host.calls.back(), "enable") << host.ErrorText();
            continue;
        }
        EXPECT_EQ(host.calls.back(), "close");
        // The message is checked in two pieces around the part that names the folder and the
        // amount needed, so neither is pinned here. The 1000 in the second piece is the free
        // figure of the one case that refuses.
        EXPECT_NE(host.ErrorText().find("There is not room enough on the disk of"),
                  std::string::npos)
            << host.ErrorText();
        EXPECT_NE(host.ErrorText().find(", and 1000 are free."), std::string::npos)
            << host.ErrorText();
        EXPECT_EQ(Snapshot(), before);
    }
}

// The path the system was last given to look at.
std::wstring lookedAt;

// Copies the path, since the pointer need not outlive the call, and then reports a missing file,
// so no real path is looked at and the made-up names need not exist.
DWORD WINAPI RecordedLook(LPCWSTR path) {
    lookedAt = path;
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_FILE_ATTRIBUTES;
}

// A path of the program reaches the system in its \\?\ form, tidied, from
// 248 characters on; a shorter one, a device's and one in that form already
// go as they were.
TEST(Win32SystemPathTest, LongPathsTakeTheLongForm) {
    const std::string name(250, 'a');
    const std::wstring wide(250, L'a');
    struct Case {
        std::string path;
        std::wstring system;
    };
    const Case cases[] = {
        {"C:\\" + name, L"\\\\?\\C:\\" + wide},
        {"C:/x/../" + name, L"\\\\?\\C:\\" + wide},
        {"\\\\server\\share\\" + name, L"\\\\?\\UNC\\server\\share\\" + wide},
        {"C:\\" + name.substr(0, 244), L"C:\\" + wide.substr(0, 244)},
        {"C:\\" + name.substr(0, 245), L"\\\\?\\C:\\" + wide.substr(0, 245)},
        {"C:\\x", L"C:\\x"},
        {"\\\\?\\C:\\x", L"\\\\?\\C:\\x"},
        {"\\\\.\\C:\\" + name, L"\\\\.\\C:\\" + wide},
        {"//?/C:/" + name, L"//?/C:/" + wide},
        {"//./C:/" + name, L"//./C:/" + wide},
    };
    // This test has no fixture, so it saves the table itself and puts it back at the end. The
    // checks in between are EXPECTs, which do not leave the function, so the restore is reached.
    const Win32Calls system = win32Calls;
    win32Calls.GetFileAttributesW = RecordedLook;
    const std::unique_ptr<FileSystem> files = NewPlatformFileSystem();
    for (const Case& c : cases) {
        lookedAt.clear();
        // A question with a plain yes or no that looks at the attributes is enough to send the
        // path through the layer. The failed look makes the answer false, as in the
        // ReadOnlyUnknown case.
        EXPECT_FALSE(files->IsReadOnly(c.path));
        EXPECT_TRUE(lookedAt == c.system) << c.path;
    }
    win32Calls = system;
}

}  // namespace
}  // namespace pk2::test
