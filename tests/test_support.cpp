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

void WriteBytes(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void MakeReadOnly(const std::filesystem::path& path) {
    std::filesystem::permissions(path, std::filesystem::perms::owner_read,
                                 std::filesystem::perm_options::replace);
}

std::string LittleEndian32(std::uint32_t value) {
    std::string bytes;
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>(value >> (8 * i)));
    return bytes;
}

std::string DeviceImageBuilder::NotesLengthPrefix(std::uint64_t length) {
    std::string prefix;
    do {
        char byte = static_cast<char>(length & 0x7F);
        length >>= 7;
        if (length != 0) byte = static_cast<char>(byte | 0x80);
        prefix.push_back(byte);
    } while (length != 0);
    return prefix;
}

namespace {

std::string LittleEndian16(std::uint16_t value) {
    return {static_cast<char>(value), static_cast<char>(value >> 8)};
}

std::string StringField(const std::string& text) {
    return DeviceImageBuilder::NotesLengthPrefix(text.size()) + text;
}

std::int32_t CountOr(std::optional<std::int32_t> stored, std::size_t records) {
    return stored ? *stored : static_cast<std::int32_t>(records);
}

}  // namespace

std::vector<std::uint16_t> DeviceImageBuilder::PositionIds(std::size_t count) {
    std::vector<std::uint16_t> ids(count);
    for (std::size_t i = 0; i < count; ++i) ids[i] = static_cast<std::uint16_t>(i);
    return ids;
}

std::string DeviceImageBuilder::Record(const std::string& name, std::uint16_t family) {
    const std::string builtIn = BuildPartRecord(1);
    std::string body = builtIn.substr(1 + static_cast<std::uint8_t>(builtIn[0]));
    body.replace(0, 2, LittleEndian16(family));
    body.replace(2, 2, LittleEndian16(static_cast<std::uint16_t>(0x3000 + name.size() * 7)));
    return StringField(name) + body;
}

std::string DeviceImageBuilder::PartRecord(std::size_t index) const {
    std::string record =
        Record(partNames[index], index < partFamilies.size() ? partFamilies[index] : DefaultFamily);
    if (partNames[index] != "PIC16F1933") return record;
    const std::size_t body = record.size() - 202;
    for (const auto& [offset, number] : anchorNumbers) {
        record.replace(body + offset, 2, LittleEndian16(number));
    }
    return record;
}

std::int32_t DeviceImageBuilder::StoredPartsCount() const {
    return CountOr(partsCount, partNames.size());
}

std::string DeviceImageBuilder::Header() const {
    return LittleEndian32(major) + LittleEndian32(minor) + LittleEndian32(revision) +
           StringField(notes) + LittleEndian32(CountOr(familiesCount, familyIds.size())) +
           LittleEndian32(StoredPartsCount()) +
           LittleEndian32(CountOr(scriptsCount, scriptComments.size())) +
           static_cast<char>(layoutLevel) + std::string(7, '\0');
}

std::string DeviceImageBuilder::Families() const {
    std::string families;
    for (std::size_t i = 0; i < familyIds.size(); ++i) {
        const std::uint16_t id = familyIds[i];
        const std::string name =
            i < familyNames.size() ? familyNames[i] : "Family " + std::to_string(id);
        families += LittleEndian16(id) + LittleEndian16(id % 3) + LittleEndian16(id * 10) +
                    StringField(name) + std::string(38, '\x11');
    }
    return families;
}

std::string DeviceImageBuilder::Scripts() const {
    std::string scripts;
    for (std::size_t i = 0; i < scriptComments.size(); ++i) {
        const auto number = static_cast<std::uint16_t>(i + 1);
        scripts += LittleEndian16(number) + StringField("Script " + std::to_string(number)) +
                   LittleEndian16(1) + std::string(4, '\0');
        const auto words = static_cast<std::uint16_t>(number % 4 + 1);
        scripts += LittleEndian16(words);
        for (std::uint16_t word = 0; word < words; ++word)
            scripts += LittleEndian16(static_cast<std::uint16_t>(number * 0x100 + word));
        scripts += StringField(scriptComments[i]);
    }
    return scripts;
}

std::string DeviceImageBuilder::Build() const {
    std::string image = Header() + Families();
    for (std::size_t i = 0; i < partNames.size(); ++i) image += PartRecord(i);
    return image + Scripts() + trailer;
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

std::string RecordingHost::LocateDeviceFile() {
    calls.push_back("locate");
    return locatedFolder;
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
