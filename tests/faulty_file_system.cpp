// A fault-injecting wrapper over the real file layer.
#include "faulty_file_system.h"

#include "run_words.h"

namespace pk2::test {
namespace {

// Counts the fallible file operations and makes the planned ones fail before the real layer sees
// them. Each such operation asks FailsNow, which numbers and logs the call, then either returns
// Injected or goes on to the real layer. Opened files are wrapped so that their later reads,
// writes and commits draw numbers from the same counter as the folder-level calls. The wrappers
// hold a reference to the FaultyFileSystem, so it must outlive them.
class FaultyInputFile final : public InputFile {
public:
    FaultyInputFile(std::unique_ptr<InputFile> real, FaultyFileSystem& owner, std::string path)
        : real_(std::move(real)), owner_(owner), path_(std::move(path)) {}

    FileResult Read(char* buffer, std::size_t capacity, std::size_t& delivered) override {
        // An injected failure leaves buffer and delivered untouched, so a caller must look at the
        // result first.
        if (owner_.FailsNow(FileOperation::Read, path_))
            return owner_.Injected(FileOperation::Read, path_);
        return real_->Read(buffer, capacity, delivered);
    }

    FileResult Size(std::uint64_t& bytes) override {
        if (owner_.FailsNow(FileOperation::Size, path_))
            return owner_.Injected(FileOperation::Size, path_);
        return real_->Size(bytes);
    }

private:
    std::unique_ptr<InputFile> real_;
    FaultyFileSystem& owner_;
    std::string path_;
};

class FaultyReplacementFile final : public ReplacementFile {
public:
    FaultyReplacementFile(std::unique_ptr<ReplacementFile> real, FaultyFileSystem& owner,
                          std::string path)
        : real_(std::move(real)), owner_(owner), path_(TemporaryPathFor(path)) {}

    FileResult Write(std::string_view bytes) override {
        if (!owner_.FailsNow(FileOperation::Write, path_)) return real_->Write(bytes);
        // Half is rounded down: 5 bytes put 2 down, a single byte none. The real result is dropped
        // because the call reports the injected failure either way.
        if (owner_.fault() == Fault::ShortWrite) real_->Write(bytes.substr(0, bytes.size() / 2));
        return owner_.Injected(FileOperation::Write, path_);
    }

    FileResult Complete() override {
        // Counted as a flush. A Commit without a Complete before it counts only the rename.
        if (owner_.FailsNow(FileOperation::Flush, path_))
            return owner_.Injected(FileOperation::Flush, path_);
        return real_->Complete();
    }

    FileResult Commit() override {
        if (owner_.FailsNow(FileOperation::Rename, path_))
            return owner_.Injected(FileOperation::Rename, path_);
        return real_->Commit();
    }

private:
    std::unique_ptr<ReplacementFile> real_;
    FaultyFileSystem& owner_;
    // The temporary name, not the target's, so failures in writing, flushing and renaming all name
    // the temporary file.
    std::string path_;
};

}  // namespace

// Has side effects, so each operation must call it exactly once; a second call would shift the
// number of every later one.
bool FaultyFileSystem::FailsNow(FileOperation operation, const std::string& path) {
    ++calls_;
    log_.push_back(OperationWords(operation) + " " + path);
    // Runs before the outcome is decided, so it is also called for a call that is then made to
    // fail.
    if (beforeCall) beforeCall(log_.back());
    // With failingCall 3, a persistent plan fails calls 3, 4, 5 and on, any other only call 3.
    const bool fails = plan_.failingCall != 0 && (plan_.persistent ? calls_ >= plan_.failingCall
                                                                   : calls_ == plan_.failingCall);
    if (fails && failedPath_.empty()) failedPath_ = path;
    if (fails) failedPaths_.push_back(path);
    return fails;
}

FileResult FaultyFileSystem::Injected(FileOperation operation, const std::string& path) const {
    // DiskFull and ShortWrite give the same error; they differ only in what Write leaves behind.
    const bool refused = plan_.fault == Fault::Refused;
    return FileResult::Failure(
        {operation, path, refused ? 5 : 112,
         refused ? "Access is denied" : "There is not enough space on the disk"});
}

FileResult FaultyFileSystem::ReadWholeFile(const std::string& path, std::int64_t maxBytes,
                                           FileContent& content) {
    Trace("read whole", path);
    if (FailsNow(FileOperation::Read, path)) return Injected(FileOperation::Read, path);
    return real_.ReadWholeFile(path, maxBytes, content);
}

FileResult FaultyFileSystem::OpenForReading(const std::string& path,
                                            std::unique_ptr<InputFile>& file) {
    Trace("open", path);
    if (FailsNow(FileOperation::Open, path)) return Injected(FileOperation::Open, path);
    std::unique_ptr<InputFile> real;
    FileResult result = real_.OpenForReading(path, real);
    // The caller's pointer is set only on success, so a failed open leaves it as it was.
    if (result.ok) file = std::make_unique<FaultyInputFile>(std::move(real), *this, path);
    return result;
}

FileResult FaultyFileSystem::CreateFolder(const std::string& path) {
    Trace("create folder", path);
    if (FailsNow(FileOperation::CreateFolder, path))
        return Injected(FileOperation::CreateFolder, path);
    return real_.CreateFolder(path);
}

FileResult FaultyFileSystem::BeginReplacement(const std::string& path, const std::string& like,
                                              std::unique_ptr<ReplacementFile>& file) {
    Trace("create", TemporaryPathFor(path));
    if (FailsNow(FileOperation::Create, TemporaryPathFor(path)))
        return Injected(FileOperation::Create, TemporaryPathFor(path));
    std::unique_ptr<ReplacementFile> real;
    FileResult result = real_.BeginReplacement(path, like, real);
    // Takes the target path, as the wrapper derives the temporary name itself.
    if (result.ok) file = std::make_unique<FaultyReplacementFile>(std::move(real), *this, path);
    return result;
}

FileResult FaultyFileSystem::RemoveEmptyFile(const std::string& path) {
    Trace("remove", path);
    if (FailsNow(FileOperation::Remove, path)) return Injected(FileOperation::Remove, path);
    return real_.RemoveEmptyFile(path);
}

FileResult FaultyFileSystem::MoveWithoutReplacing(const std::string& from, const std::string& to) {
    if (FailsNow(FileOperation::Move, from)) return Injected(FileOperation::Move, from);
    return real_.MoveWithoutReplacing(from, to);
}

FileResult FaultyFileSystem::FlushFolder(const std::string& path) {
    Trace("flush", path);
    if (FailsNow(FileOperation::Flush, path)) return Injected(FileOperation::Flush, path);
    return real_.FlushFolder(path);
}

FileResult FaultyFileSystem::CopyFile(const std::string& from, const std::string& to) {
    Trace("copy", to);
    // The whole copy is one counted call. The log and failedPath() hold the target, while the
    // error names its temporary file.
    if (FailsNow(FileOperation::Copy, to))
        return Injected(FileOperation::Copy, TemporaryPathFor(to));
    return real_.CopyFile(from, to);
}

}  // namespace pk2::test
