// Shared fixtures of the patcher tests.
#include "test_support.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <random>

#ifndef _WIN32
#include <stdlib.h>
#endif

#include "patch_description.h"
#include "paths.h"
#include "run_words.h"
#include "status_words.h"

namespace pk2::test {

// Takes the size first, then fills a string of that length in one read. A path whose size cannot
// be read gives an empty string, so callers cannot tell a missing file from an empty one by the
// result alone.
std::string ReadBytes(const std::filesystem::path& path) {
    std::error_code missing;
    const std::uintmax_t size = std::filesystem::file_size(path, missing);
    if (missing) return {};
    std::string bytes(size, '\0');
    // Binary mode matters: in text mode Windows turns CR LF into LF, and the string would no
    // longer match the file byte for byte.
    std::ifstream in(path, std::ios::binary);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

// Record indexes start at 1 and run through PartRecordCount itself. The records are joined in
// index order with nothing between them.
std::string BuiltInRecordBytes() {
    std::string records;
    for (int index = 1; index <= PartRecordCount; ++index) records += BuildPartRecord(index);
    return records;
}

// Writes a byte order mark, then two bytes for each code unit. The letter A, 0x0041, becomes 41 00
// in little endian and 00 41 in big endian. A surrogate pair is simply two units, each ordered on
// its own.
std::string Utf16(std::u16string_view text, bool bigEndian) {
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char16_t unit : text) {
        const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
        // The braces build a two-character string from its elements, so a zero high byte is kept
        // rather than ending the text.
        bytes += bigEndian ? std::string{high, low} : std::string{low, high};
    }
    return bytes;
}

// Widens one char to one unit, which holds for ASCII only: where char is signed, the byte 0xE9
// would become 0xFFE9.
std::string Utf16(std::string_view ascii, bool bigEndian) {
    return Utf16(std::u16string(ascii.begin(), ascii.end()), bigEndian);
}

// Replaces whatever the file held; the folder must already exist, since opening the stream creates
// none.
void WriteBytes(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Checks that no file was left half written. The device file and the readme are judged separately,
// so one may be patched while the other is still original. A missing file reads as empty and so
// matches only if an expected text is empty too. Copies under Saved may be absent, but one that
// exists must equal the original.
void ExpectWholeFiles(const std::filesystem::path& folder, const DeviceFolderFiles& original,
                      const DeviceFolderFiles& patched, const std::string& context) {
    const std::string device = ReadBytes(folder / "PK2DeviceFile.dat");
    const std::string readme = ReadBytes(folder / "PicKit 2 Readme.txt");
    // Comparing inside EXPECT_TRUE keeps the file's bytes out of the failure message; context
    // tells which case failed.
    EXPECT_TRUE(device == original.device || device == patched.device) << context;
    EXPECT_TRUE(readme == original.readme || readme == patched.readme) << context;
    const std::filesystem::path saved = folder / "Saved";
    if (std::filesystem::exists(saved / "PK2DeviceFile.dat")) {
        EXPECT_TRUE(ReadBytes(saved / "PK2DeviceFile.dat") == original.device) << context;
    }
    if (std::filesystem::exists(saved / "PicKit 2 Readme.txt")) {
        EXPECT_EQ(ReadBytes(saved / "PicKit 2 Readme.txt"), original.readme) << context;
    }
}

void MakeReadOnly(const std::filesystem::path& path) {
    // Replacing the permissions drops the write bits of owner, group and others alike. The
    // FolderTest destructor gives the owner's write bit back before it removes the folder.
    std::filesystem::permissions(path, std::filesystem::perms::owner_read,
                                 std::filesystem::perm_options::replace);
}

// Expected status texts of a full run, in order. The two backup lines come in whole, so a caller
// can expect something other than a plain copy; prefix goes only into the "Creating: " line and
// must end in a separator.
std::vector<std::string> CompleteRunLines(const std::string& prefix,
                                          const std::string& deviceBackupLine,
                                          const std::string& readmeBackupLine) {
    return {"Found device file version: 1.62.00",
            "Creating backup directory...",
            deviceBackupLine,
            readmeBackupLine,
            "Deleting devicefile...",
            "Creating: " + prefix + "PK2DeviceFile.dat",
            "Added patch: 16F1826...",
            "Added patch: 16LF1826...",
            "Added patch: 16F1827...",
            "Added patch: 16LF1827...",
            "Updated file revision number...",
            "Patching parts count",
            "Deleting readme file...",
            "Patching version info in readme file",
            "Patching supported devices list in readme file",
            "Done... ",
            "",
            "PicKit2 'About' box should now display device file version 1.62.01"};
}

// With prefix "/tmp/x/" and separator '/', the first backup line reads "Copied file:
// /tmp/x/Saved/PK2DeviceFile.dat".
std::vector<std::string> CompleteRunLines(const std::string& prefix, char separator) {
    const std::string saved = prefix + "Saved" + separator;
    return CompleteRunLines(prefix, "Copied file: " + saved + "PK2DeviceFile.dat",
                            "Copied file: " + saved + "PicKit 2 Readme.txt");
}

void RecordingHost::ShowStatus(const StatusLine& line, int pauseMs) {
    lines.push_back(line);
    // StatusLines relies on this form, "status 500: text": the word, the pause, then a colon and a
    // space.
    calls.push_back("status " + std::to_string(pauseMs) + ": " + StatusText(line));
}

// The question is logged before the preset answer is returned, so calls shows what was asked
// whichever way the test answers.
bool RecordingHost::AskAgreement(Question question) {
    calls.push_back("agree " + QuestionCaption(question) + " " + QuestionText(question));
    return agree;
}

void RecordingHost::ShowError(const RunError& error) {
    errors.push_back(error);
    // The pk2 qualifier is needed because the member ErrorText would otherwise hide the free
    // function of that name.
    calls.push_back("error " + std::string(ErrorCaption) + " " + pk2::ErrorText(error, BuiltFor));
}

// Looks at the first error only, and gives null when there is none or when it is not a refusal.
// The pointer leads into errors, so use it before the host records another one.
const Refusal* RecordingHost::RefusalShown() const {
    return errors.empty() ? nullptr : std::get_if<Refusal>(&errors.front());
}

const StageFailure* RecordingHost::FailureShown() const {
    return errors.empty() ? nullptr : std::get_if<StageFailure>(&errors.front());
}

bool RecordingHost::AskToMovePerUserCopies(const std::string& store) {
    calls.push_back("ask " + std::string(MoveCaption) + " " + MovePerUserCopiesQuestion(store));
    return moveCopies;
}

// Hands out locatedFolders one per call and then repeats the last. With two folders, three calls
// give indexes 0, 1 and 1. The list needs at least one entry, as the size less one would wrap
// around on an empty list.
std::string RecordingHost::LocateDeviceFile() {
    // The count has to be taken before this call is logged, or the first folder would be skipped.
    const std::size_t asked =
        static_cast<std::size_t>(std::count(calls.begin(), calls.end(), "locate"));
    calls.push_back("locate");
    return locatedFolders[std::min(asked, locatedFolders.size() - 1)];
}

bool RecordingHost::AsksAgainAfter(const std::string& picked, RunKind run) {
    calls.push_back("again " + WrongPickText(picked, run));
    return asksAgain;
}

std::vector<std::string> RecordingHost::StatusLines() const {
    std::vector<std::string> lines;
    for (const std::string& call : calls) {
        // The first ": " is the one after the pause, as a number holds none, so colons within the
        // status text itself survive.
        if (call.starts_with("status ")) lines.push_back(call.substr(call.find(": ") + 2));
    }
    return lines;
}

std::string RecordingHost::ErrorText() const {
    for (const std::string& call : calls) {
        // 13 is the length of "error Error: ", so what remains is the message alone. Only the
        // first such call is returned.
        if (call.starts_with("error Error: ")) return call.substr(13);
    }
    return {};
}

namespace {

// Applies visit to the record a refusal holds.
template <class Visit>
auto VisitRecord(const Refusal& refusal, Visit visit) {
    // A refusal is a variant of families, and each family is a variant of records, hence the two
    // nested visits. The visitor must return the same type for every record.
    return std::visit([&](const auto& family) { return std::visit(visit, family); }, refusal);
}

std::string Reason(const FileError& error) { return error.reason; }

// Each Described overload turns one record into a path, or nullopt where it names none, and a
// short text of its remaining details. The record's type picks the overload, so a new record type
// needs one here for FactsOf to compile.
Facts Described(const FolderIsLink& r) { return {r.folder, "to " + r.target}; }
Facts Described(const FolderIsSaved& r) { return {r.folder, r.deviceFolder}; }
Facts Described(const NotTheDeviceFile& r) { return {r.path, ""}; }
Facts Described(const DeviceFileNotThere& r) { return {r.path, ""}; }
Facts Described(const NoDeviceFolder& r) {
    // What stands at the path is told only if something is there; an absent one leaves just the
    // folder.
    return {r.path, r.folder + (r.entry.kind == PathKind::Absent ? "" : ": " + ItIs(r.entry))};
}
Facts Described(const FileIsLink& r) {
    const char* file = r.file == FileIsLink::File::DeviceFile ? "device file" : "readme";
    return {r.path, std::string(file) + ": to " + r.target + (r.targetIsFile ? ", a file" : "")};
}
Facts Described(const NotAnOrdinaryFile& r) {
    using At = NotAnOrdinaryFile::At;
    // A place other than the first three counts as temporary.
    const char* at = r.at == At::DeviceFile ? "device file"
                     : r.at == At::Readme   ? "readme"
                     : r.at == At::Lock     ? "lock"
                                            : "temporary";
    return {r.path, std::string(at) + ": " + ItIs(r.entry)};
}
Facts Described(const NotWritable& r) { return {r.folder, Reason(r.error)}; }
Facts Described(const LockBusy& r) { return {r.folder, ""}; }
Facts Described(const LockFailed& r) { return {r.folder, Reason(r.error)}; }
Facts Described(const ReadOnly& r) {
    return {r.path, r.byAttribute ? "by attribute" : "by permission bits"};
}
Facts Described(const SavedInTheWay& r) {
    // The record holds only the device folder, so the path of the backup folder is worked out from
    // it.
    return {BackupFolderPath(r.deviceFolder), ItIs(r.entry)};
}
Facts Described(const BackupInTheWay& r) { return {r.backup, ItIs(r.entry)}; }
Facts Described(const SavedHoldsOtherDeviceFile& r) {
    return {r.copy, r.copyVersion + " for " + r.deviceFile + " " + r.deviceFileVersion};
}
Facts Described(const SavedHoldsOtherReadme& r) {
    return {r.copy, r.versionLine + " for " + r.readme};
}
Facts Described(const SavedNotTheOriginal& r) { return {r.deviceFile, ""}; }
Facts Described(const BackupUncompared& r) { return {r.backup, Reason(r.error)}; }
Facts Described(const NotComparedWithSaved& r) { return {r.path, Reason(r.error)}; }
Facts Described(const ReadmeFormUnread& r) { return {r.path, Reason(r.error)}; }
Facts Described(const ReadmeUneditable& r) { return {r.readme, UneditableText(r.uneditable)}; }
Facts Described(const SavedReadmeUneditable& r) {
    return {r.copy, UneditableText(r.uneditable) + (r.readme.empty() ? "" : " beside " + r.readme)};
}
Facts Described(const NoRoom& r) {
    return {r.folder, std::to_string(r.needed) + " for " + std::to_string(r.free)};
}

// Joins with single spaces and none at the ends; an empty list gives an empty text.
std::string Names(const std::vector<std::string>& names) {
    std::string listed;
    for (const std::string& name : names) listed += (listed.empty() ? "" : " ") + name;
    return listed;
}

Facts Described(const DeviceFileUnreadable& r) {
    return {r.path, (r.saved ? "saved: " : "") + Reason(r.error)};
}
Facts Described(const UnsupportedVersion& r) {
    return {std::nullopt, (r.newer ? "newer " : "older ") + r.version};
}
Facts Described(const LaterRevision& r) { return {r.path, r.version.text}; }
Facts Described(const OtherLayout& r) { return {r.path, std::to_string(r.layoutLevel)}; }
Facts Described(const DamagedDeviceFile& r) {
    return {r.path, DamagedAtText(r.damage, r.offset) + r.savedCopy};
}
Facts Described(const NoAnchor& r) { return {r.path, ""}; }
Facts Described(const ListsNewParts& r) { return {std::nullopt, Names(r.listed)}; }
Facts Described(const AlreadyPatched&) { return {std::nullopt, ""}; }
Facts Described(const PatchedByOthers& r) { return {r.path, r.version + " " + Names(r.listed)}; }
Facts Described(const NumberMisfit& r) {
    // A family number 3 in the anchor against 5 in the record, at offset 100, reads "name: family
    // 3 for 5 at 100".
    return {r.path, r.partName + ": " + (r.familyNumber ? "family " : "script ") +
                        std::to_string(r.inAnchor) + " for " + std::to_string(r.inRecord) + " at " +
                        std::to_string(r.bodyOffset)};
}
Facts Described(const MissingScript& r) {
    return {r.path, r.partName + ": script " + std::to_string(r.script) + " at " +
                        std::to_string(r.bodyOffset) + " of " + std::to_string(r.scriptsCount)};
}
Facts Described(const NothingSaved& r) { return {r.deviceFolder, ""}; }
Facts Described(const SavedMissing& r) { return {r.copy, ""}; }
Facts Described(const SavedDamaged& r) { return {r.copy, DamagedAtText(r.damage, r.offset)}; }

}  // namespace

std::type_index RecordOf(const Refusal& refusal) {
    return VisitRecord(refusal, [](const auto& record) { return std::type_index(typeid(record)); });
}

Facts FactsOf(const Refusal& refusal) {
    // The lambda lets overload resolution run for each record type; the overloaded name Described
    // could not be passed as a visitor by itself.
    return VisitRecord(refusal, [](const auto& record) { return Described(record); });
}

std::optional<RunKind> RunOf(const Refusal& refusal) {
    return VisitRecord(refusal, [](const auto& record) -> std::optional<RunKind> {
        // Tests at compile time whether the record has a run member. The return type is spelled
        // out because the two branches return different types.
        if constexpr (requires { record.run; }) {
            return record.run;
        } else {
            return std::nullopt;
        }
    });
}

// Compares the one error shown with the expected record type, path and facts. Found is taken by
// value, since its facts are rewritten here. A failed ASSERT leaves this function but not the test
// that called it.
void ExpectFound(const RecordingHost& host, Found found, const std::string& prefix) {
    ASSERT_EQ(host.errors.size(), 1u);
    // Each "<folder>" becomes prefix, separator included, so expected facts are written as
    // "<folder>Saved". The search restarts from the front, so prefix must not contain "<folder>"
    // itself.
    for (std::size_t at; (at = found.facts.find("<folder>")) != std::string::npos;) {
        found.facts.replace(at, 8, prefix);
    }
    const Refusal* shown = host.RefusalShown();
    ASSERT_NE(shown, nullptr) << host.ErrorText();
    EXPECT_EQ(RecordOf(*shown), found.record) << host.ErrorText();
    const Facts facts = FactsOf(*shown);
    // A Found without a file expects the record to give no path, which differs from an empty one.
    EXPECT_EQ(facts.path, found.file ? std::optional(prefix + *found.file) : std::nullopt);
    EXPECT_EQ(facts.facts, found.facts);
}

FolderTest::FolderTest() {
    // The counter tells apart folders made within one process, the random number those of separate
    // processes.
    static std::atomic<unsigned> counter{0};
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->name()).substr(0, 40);
    // Parameterised test names hold a slash.
    std::replace(name.begin(), name.end(), '/', '-');
    std::random_device random;
    folder_ = std::filesystem::temp_directory_path() /
              ("pk2-" + name + "-" + std::to_string(random()) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(folder_);
#ifndef _WIN32
    // A console run started by a test that names no folder looks in no
    // folder of this machine's own programmer software.
    ::setenv("PK2DEVPATCH_FOLDERS", "", 1);
#endif
}

FolderTest::~FolderTest() {
    std::error_code ignored;
    // Write permission is restored first, because a read-only file on Windows, or an entry in a
    // read-only folder elsewhere, could not be deleted.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder_, ignored)) {
        std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::add, ignored);
    }
    std::filesystem::remove_all(folder_, ignored);
}

// Ends in a separator, so a file name can be appended directly.
std::string FolderTest::Prefix() const { return folder_.string() + files_->PathSeparator(); }

// Maps each relative name to its contents, so two snapshots compared with == show whether a run
// changed anything in the folder.
std::vector<std::pair<std::string, std::string>> FolderSnapshot(
    const std::filesystem::path& folder) {
    std::vector<std::pair<std::string, std::string>> entries;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string name = std::filesystem::relative(entry.path(), folder).string();
        // Links are tested first because is_directory follows them. The target is recorded, not
        // what it holds, and the iterator does not descend into linked folders by default.
        if (entry.is_symlink()) {
            entries.emplace_back(
                name, "<link to " + std::filesystem::read_symlink(entry.path()).string() + ">");
        } else {
            entries.emplace_back(name, entry.is_directory() ? "<folder>" : ReadBytes(entry.path()));
        }
    }
    // Directory iteration has no fixed order, so unsorted snapshots of the same folder might
    // differ.
    std::sort(entries.begin(), entries.end());
    return entries;
}

std::vector<std::pair<std::string, std::string>> FolderTest::Snapshot() const {
    return FolderSnapshot(folder_);
}

}  // namespace pk2::test
