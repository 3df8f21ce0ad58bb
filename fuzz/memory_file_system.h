// A file layer held in memory, so the fuzz targets run whole patches at
// memory speed. Folders are implied by the paths of the files in them.
#pragma once

#include <algorithm>
#include <map>
#include <string>

#include "file_system.h"
#include "patch_host.h"

namespace pk2::fuzz {

// Keeps a small file system in two maps, one from path to file content and one that marks folders.
// Lookups go by key, and a reader opened from the first map works on its own copy of the content.
// New content gathers in a replacement object and reaches the map only on commit, while copy, move
// and remove act on it at once. A replacement refers to the map itself, so the file system must
// outlive it. A host with fixed answers completes the set and records in two flags how a run
// ended.
class MemoryFileSystem final : public FileSystem {
public:
    std::map<std::string, std::string> files;
    std::map<std::string, bool> folders;

    char PathSeparator() const override { return '/'; }
    std::string WorkingFolder() override { return "/"; }
    std::string PerUserFolderOf(const std::string&) override { return {}; }
    bool IsPerUserFolder(const std::string&) override { return false; }
    bool FreeBytes(const std::string&, std::uint64_t&) override { return false; }
    bool FileExists(const std::string& path) override { return files.count(path) != 0; }
    bool IsReadOnly(const std::string&) override { return false; }

    // A file wins when a path is in both maps. A folder is seen only when it is itself a key in
    // folders: with just the file /a/b stored, /a is Absent.
    PathInfo Inspect(const std::string& path) override {
        if (FileExists(path)) return PathInfo::Of(PathKind::File);
        if (folders.count(path) != 0) return PathInfo::Of(PathKind::Folder);
        return PathInfo::Of(PathKind::Absent);
    }

    // One run at a time is all a fuzz target makes.
    LockOutcome LockFolder(const std::string&, std::unique_ptr<FolderLock>& lock,
                           FileError&) override {
        lock = std::make_unique<FolderLock>();
        return LockOutcome::Held;
    }
    LockOutcome PeekLock(const std::string&, FileError&) override { return LockOutcome::Held; }

    FileResult ReadWholeFile(const std::string& path, std::int64_t maxBytes,
                             FileContent& content) override {
        // The check must come before the lookups by index, because indexing a std::map with a
        // missing key would add an empty file under that path.
        if (!FileExists(path)) return Missing(FileOperation::Open, path);
        // The limit is inclusive: with maxBytes 10, a file of 10 bytes is read and one of 11
        // fails. The signed cast keeps a negative limit from turning into a huge unsigned one.
        if (static_cast<std::int64_t>(files[path].size()) > maxBytes)
            return Missing(FileOperation::Read, path);
        content = FileContent(files[path]);
        return FileResult::Success();
    }

    FileResult OpenForReading(const std::string& path, std::unique_ptr<InputFile>& file) override {
        if (!FileExists(path)) return Missing(FileOperation::Open, path);
        file = std::make_unique<Input>(files[path]);
        return FileResult::Success();
    }

    FileResult CreateFolder(const std::string& path) override {
        folders[path] = true;
        return FileResult::Success();
    }

    using FileSystem::BeginReplacement;
    FileResult BeginReplacement(const std::string& path, const std::string&,
                                std::unique_ptr<ReplacementFile>& file) override {
        file = std::make_unique<Replacement>(files, path);
        return FileResult::Success();
    }

    FileResult CopyFile(const std::string& from, const std::string& to) override {
        if (!FileExists(from)) return Missing(FileOperation::Copy, from);
        files[to] = files[from];
        return FileResult::Success();
    }

    FileResult MoveWithoutReplacing(const std::string& from, const std::string& to) override {
        if (!FileExists(from)) return Missing(FileOperation::Move, from);
        // Moving a file onto itself also ends here, so the move and erase below never work on one
        // and the same entry.
        if (FileExists(to)) return FileResult::Failure({FileOperation::Move, to, 17, "exists"});
        files[to] = std::move(files[from]);
        // The move leaves an entry under from, and FileExists goes by keys alone, so the old path
        // disappears only with this erase.
        files.erase(from);
        return FileResult::Success();
    }

    FileResult CheckWritable(const std::string&) override { return FileResult::Success(); }
    FileResult RemoveEmptyFolder(const std::string& path) override {
        folders.erase(path);
        return FileResult::Success();
    }
    FileResult RemoveEmptyFile(const std::string& path) override {
        const auto file = files.find(path);
        if (file == files.end()) return Missing(FileOperation::Remove, path);
        if (!file->second.empty())
            return FileResult::Failure({FileOperation::Remove, path, 39, "not empty"});
        files.erase(file);
        return FileResult::Success();
    }
    FileResult FlushFolder(const std::string&) override { return FileResult::Success(); }

private:
    static FileResult Missing(FileOperation operation, const std::string& path) {
        return FileResult::Failure({operation, path, 2, "not found"});
    }

    class Input final : public InputFile {
    public:
        explicit Input(std::string content) : content_(std::move(content)) {}
        FileResult Read(char* buffer, std::size_t capacity, std::size_t& delivered) override {
            // at_ never passes the end, so the subtraction cannot wrap. Ten bytes read with a
            // capacity of 4 arrive as 4, 4 and 2, and the next call delivers 0, which marks the
            // end.
            delivered = std::min(capacity, content_.size() - at_);
            std::copy_n(content_.data() + at_, delivered, buffer);
            at_ += delivered;
            return FileResult::Success();
        }
        FileResult Size(std::uint64_t& bytes) override {
            bytes = content_.size();
            return FileResult::Success();
        }

    private:
        std::string content_;
        std::size_t at_ = 0;
    };

    class Replacement final : public ReplacementFile {
    public:
        Replacement(std::map<std::string, std::string>& files, std::string path)
            : files_(files), path_(std::move(path)) {}
        FileResult Write(std::string_view bytes) override {
            content_ += bytes;
            return FileResult::Success();
        }
        FileResult Complete() override { return FileResult::Success(); }
        FileResult Commit() override {
            // Creates the entry or overwrites it in one step. The buffer is moved out, so Commit
            // has to be the last call; an object dropped before it leaves the map as it was.
            files_[path_] = std::move(content_);
            return FileResult::Success();
        }

    private:
        std::map<std::string, std::string>& files_;
        std::string path_;
        std::string content_;
    };
};

// A host that answers yes, pauses nowhere and remembers how the run ended.
class SilentHost final : public PatchHost {
public:
    // Neither flag is reset here, so a host used for a second run would still show the end of the
    // first.
    bool completed = false;
    bool stopped = false;
    void ShowStatus(const StatusLine&, int) override {}
    bool AskAgreement(Question) override { return true; }
    void ShowError(const RunError&) override {}
    bool AskToMovePerUserCopies(const std::string&) override { return true; }
    std::string LocateDeviceFile() override { return {}; }
    bool AsksAgainAfter(const std::string&, pk2::RunKind) override { return false; }
    void RunStopped(pk2::RunStop) override { stopped = true; }
    void RunCompleted() override { completed = true; }
};

}  // namespace pk2::fuzz
