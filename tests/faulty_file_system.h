// A file layer that passes every call to the real one and makes call number
// N fail, once or from N on, so a test can reach every failure point. A test
// may also act just before each counted call, as another program would.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "file_system.h"

namespace pk2::test {

enum class Fault {
    Refused,     // the system refuses the call (access denied)
    DiskFull,    // the call fails for want of room
    ShortWrite,  // a write puts part of its bytes down, then fails for want of room
};

struct FaultPlan {
    int failingCall = 0;  // 1-based; 0 fails nothing
    bool persistent = false;
    Fault fault = Fault::Refused;
};

class FaultyFileSystem final : public FileSystem {
public:
    FaultyFileSystem(FileSystem& real, FaultPlan plan) : real_(real), plan_(plan) {}

    int calls() const { return calls_; }
    // The path of the first call made to fail, or empty.
    const std::string& failedPath() const { return failedPath_; }
    // The paths of every call made to fail, in order.
    const std::vector<std::string>& failedPaths() const { return failedPaths_; }
    // Every call counted, in order, as its operation, a blank and its path.
    const std::vector<std::string>& log() const { return log_; }
    // Every call to the file layer itself, counted or not, in order, as its
    // operation ("inspect", "exists", "read-only", "read whole", "open", or
    // one that writes), a blank and its path: what a run looked at, and how
    // often, before it wrote.
    const std::vector<std::string>& trace() const { return trace_; }
    // What PeekLock says instead of the real layer, for a lock the real
    // layer cannot yet tell is held; nothing passes the call on.
    std::optional<LockOutcome> peekedLock;
    // Called with that entry just before each counted call is made.
    std::function<void(const std::string&)> beforeCall;

    char PathSeparator() const override { return real_.PathSeparator(); }
    std::string WorkingFolder() override { return real_.WorkingFolder(); }
    std::string PerUserFolderOf(const std::string& folder) override {
        return real_.PerUserFolderOf(folder);
    }
    bool IsPerUserFolder(const std::string& folder) override {
        return real_.IsPerUserFolder(folder);
    }
    // Looking and locking change nothing, so they are passed on uncounted.
    bool FileExists(const std::string& path) override {
        Trace("exists", path);
        return real_.FileExists(path);
    }
    PathInfo Inspect(const std::string& path) override {
        Trace("inspect", path);
        return real_.Inspect(path);
    }
    LockOutcome LockFolder(const std::string& folder, std::unique_ptr<FolderLock>& lock,
                           FileError& error) override {
        return real_.LockFolder(folder, lock, error);
    }
    LockOutcome PeekLock(const std::string& folder, FileError& error) override {
        return peekedLock ? *peekedLock : real_.PeekLock(folder, error);
    }
    FileResult CheckWritable(const std::string& folder) override {
        return real_.CheckWritable(folder);
    }
    bool IsReadOnly(const std::string& path) override {
        Trace("read-only", path);
        return real_.IsReadOnly(path);
    }
    bool FreeBytes(const std::string& folder, std::uint64_t& bytes) override {
        return real_.FreeBytes(folder, bytes);
    }
    FileResult ReadWholeFile(const std::string& path, std::int64_t maxBytes,
                             FileContent& content) override;
    FileResult OpenForReading(const std::string& path, std::unique_ptr<InputFile>& file) override;
    FileResult CreateFolder(const std::string& path) override;
    using FileSystem::BeginReplacement;
    FileResult BeginReplacement(const std::string& path, const std::string& like,
                                std::unique_ptr<ReplacementFile>& file) override;
    FileResult CopyFile(const std::string& from, const std::string& to) override;
    FileResult MoveWithoutReplacing(const std::string& from, const std::string& to) override;
    // Only ever undoes a folder the run made, after another call failed.
    FileResult RemoveEmptyFolder(const std::string& path) override {
        Trace("remove folder", path);
        return real_.RemoveEmptyFolder(path);
    }
    FileResult RemoveEmptyFile(const std::string& path) override;
    FileResult FlushFolder(const std::string& path) override;

    // Counts and logs one call; true when this one is to fail.
    bool FailsNow(FileOperation operation, const std::string& path);
    FileResult Injected(FileOperation operation, const std::string& path) const;
    Fault fault() const { return plan_.fault; }

private:
    void Trace(const char* operation, const std::string& path) {
        trace_.push_back(operation + (" " + path));
    }

    FileSystem& real_;
    FaultPlan plan_;
    int calls_ = 0;
    std::string failedPath_;
    std::vector<std::string> failedPaths_;
    std::vector<std::string> log_;
    std::vector<std::string> trace_;
};

}  // namespace pk2::test
