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
#include "run_words.h"
#include "status_words.h"

namespace pk2::test {

std::string ReadBytes(const std::filesystem::path& path) {
    std::error_code missing;
    const std::uintmax_t size = std::filesystem::file_size(path, missing);
    if (missing) return {};
    std::string bytes(size, '\0');
    std::ifstream in(path, std::ios::binary);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

std::string BuiltInRecordBytes() {
    std::string records;
    for (int index = 1; index <= PartRecordCount; ++index) records += BuildPartRecord(index);
    return records;
}

std::string Utf16(std::u16string_view text, bool bigEndian) {
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char16_t unit : text) {
        const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
        bytes += bigEndian ? std::string{high, low} : std::string{low, high};
    }
    return bytes;
}

std::string Utf16(std::string_view ascii, bool bigEndian) {
    return Utf16(std::u16string(ascii.begin(), ascii.end()), bigEndian);
}

void WriteBytes(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void ExpectWholeFiles(const std::filesystem::path& folder, const DeviceFolderFiles& original,
                      const DeviceFolderFiles& patched, const std::string& context) {
    const std::string device = ReadBytes(folder / "PK2DeviceFile.dat");
    const std::string readme = ReadBytes(folder / "PicKit 2 Readme.txt");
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
    std::filesystem::permissions(path, std::filesystem::perms::owner_read,
                                 std::filesystem::perm_options::replace);
}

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

std::vector<std::string> CompleteRunLines(const std::string& prefix, char separator) {
    const std::string saved = prefix + "Saved" + separator;
    return CompleteRunLines(prefix, "Copied file: " + saved + "PK2DeviceFile.dat",
                            "Copied file: " + saved + "PicKit 2 Readme.txt");
}

void RecordingHost::ShowStatus(const StatusLine& line, int pauseMs) {
    lines.push_back(line);
    calls.push_back("status " + std::to_string(pauseMs) + ": " + StatusText(line));
}

bool RecordingHost::AskAgreement(Question question) {
    calls.push_back("agree " + QuestionCaption(question) + " " + QuestionText(question));
    return agree;
}

void RecordingHost::ShowError(const RunError& error) {
    errors.push_back(error);
    calls.push_back("error " + std::string(ErrorCaption) + " " + pk2::ErrorText(error, BuiltFor));
}

const FolderRefusal* RecordingHost::FolderRefusalShown() const {
    const Refusal* refusal = errors.empty() ? nullptr : std::get_if<Refusal>(&errors.front());
    return refusal ? std::get_if<FolderRefusal>(refusal) : nullptr;
}

const DeviceFileRefusal* RecordingHost::DeviceFileRefusalShown() const {
    const Refusal* refusal = errors.empty() ? nullptr : std::get_if<Refusal>(&errors.front());
    return refusal ? std::get_if<DeviceFileRefusal>(refusal) : nullptr;
}

const StageFailure* RecordingHost::FailureShown() const {
    return errors.empty() ? nullptr : std::get_if<StageFailure>(&errors.front());
}

bool RecordingHost::AskToMovePerUserCopies(const std::string& store) {
    calls.push_back("ask " + std::string(MoveCaption) + " " + MovePerUserCopiesQuestion(store));
    return moveCopies;
}

std::string RecordingHost::LocateDeviceFile() {
    const std::size_t asked =
        static_cast<std::size_t>(std::count(calls.begin(), calls.end(), "locate"));
    calls.push_back("locate");
    return locatedFolders[std::min(asked, locatedFolders.size() - 1)];
}

bool RecordingHost::AsksAgainAfter(const std::string& picked) {
    calls.push_back("again " + WrongPickText(picked));
    return asksAgain;
}

std::vector<std::string> RecordingHost::StatusLines() const {
    std::vector<std::string> lines;
    for (const std::string& call : calls) {
        if (call.starts_with("status ")) lines.push_back(call.substr(call.find(": ") + 2));
    }
    return lines;
}

std::string RecordingHost::ErrorText() const {
    for (const std::string& call : calls) {
        if (call.starts_with("error Error: ")) return call.substr(13);
    }
    return {};
}

std::string Facts(const FolderRefusal& refusal) {
    using Kind = FolderRefusal::Kind;
    const std::string entry = refusal.entry.kind == PathKind::Absent ? "" : ItIs(refusal.entry);
    switch (refusal.kind) {
        case Kind::ReadOnly: return refusal.byAttribute ? "by attribute" : "by permission bits";
        case Kind::FolderIsLink:
        case Kind::DeviceFileIsLink:
        case Kind::ReadmeIsLink:
            return "to " + refusal.target + (refusal.targetIsFile ? ", a file" : "");
        case Kind::FolderMissing:
        case Kind::FolderNotAFolder:
        case Kind::FolderIsSaved: return refusal.other + (entry.empty() ? "" : ": " + entry);
        case Kind::SavedHoldsOtherDeviceFile:
            return refusal.version + " for " + refusal.other + " " + refusal.otherVersion;
        case Kind::SavedHoldsOtherReadme: return refusal.version + " for " + refusal.other;
        case Kind::ReadmeUneditable:
        case Kind::SavedReadmeUneditable:
            return UneditableText(refusal.uneditable) +
                   (refusal.other.empty() ? "" : " beside " + refusal.other);
        default: return entry;
    }
}

std::string Facts(const DeviceFileRefusal& refusal) {
    using Kind = DeviceFileRefusal::Kind;
    std::string listed;
    for (const std::string& name : refusal.listed) listed += (listed.empty() ? "" : " ") + name;
    switch (refusal.kind) {
        case Kind::OlderVersion:
        case Kind::NewerVersion:
        case Kind::LaterRevision: return refusal.version.text;
        case Kind::OtherLayout: return std::to_string(refusal.layoutLevel);
        case Kind::Damaged:
        case Kind::SavedDamaged:
            return DamagedAtText(refusal.damage, refusal.damageOffset) + refusal.savedCopy;
        case Kind::ListsNewParts: return listed;
        case Kind::AlreadyPatched:
            return refusal.version.text + " " + listed + (refusal.byOthers ? " by others" : "");
        case Kind::Misfit:
            return refusal.partName + ": " + std::to_string(refusal.fit.inAnchor) + " for " +
                   std::to_string(refusal.fit.inRecord) + " at " +
                   std::to_string(refusal.fit.bodyOffset);
        default: return {};
    }
}

void ExpectFound(const RecordingHost& host, Found found, const std::string& prefix) {
    ASSERT_EQ(host.errors.size(), 1u);
    for (std::size_t at; (at = found.facts.find("<folder>")) != std::string::npos;) {
        found.facts.replace(at, 8, prefix);
    }
    if (const auto* kind = std::get_if<FolderRefusal::Kind>(&found.kind)) {
        const FolderRefusal* shown = host.FolderRefusalShown();
        ASSERT_NE(shown, nullptr) << host.ErrorText();
        EXPECT_EQ(shown->kind, *kind) << host.ErrorText();
        EXPECT_EQ(shown->path, prefix + found.file);
        EXPECT_EQ(Facts(*shown), found.facts);
    } else {
        const DeviceFileRefusal* shown = host.DeviceFileRefusalShown();
        ASSERT_NE(shown, nullptr) << host.ErrorText();
        EXPECT_EQ(shown->kind, std::get<DeviceFileRefusal::Kind>(found.kind)) << host.ErrorText();
        EXPECT_EQ(shown->path, prefix + found.file);
        EXPECT_EQ(Facts(*shown), found.facts);
    }
}

FolderTest::FolderTest() {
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
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder_, ignored)) {
        std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::add, ignored);
    }
    std::filesystem::remove_all(folder_, ignored);
}

std::string FolderTest::Prefix() const { return folder_.string() + files_->PathSeparator(); }

std::vector<std::pair<std::string, std::string>> FolderSnapshot(
    const std::filesystem::path& folder) {
    std::vector<std::pair<std::string, std::string>> entries;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string name = std::filesystem::relative(entry.path(), folder).string();
        if (entry.is_symlink()) {
            entries.emplace_back(
                name, "<link to " + std::filesystem::read_symlink(entry.path()).string() + ">");
        } else {
            entries.emplace_back(name, entry.is_directory() ? "<folder>" : ReadBytes(entry.path()));
        }
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

std::vector<std::pair<std::string, std::string>> FolderTest::Snapshot() const {
    return FolderSnapshot(folder_);
}

}  // namespace pk2::test
