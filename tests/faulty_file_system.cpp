// A fault-injecting wrapper over the real file layer.
#include "faulty_file_system.h"

namespace pk2::test {
namespace {

class FaultyInputFile final : public InputFile {
public:
    FaultyInputFile(std::unique_ptr<InputFile> real, FaultyFileSystem& owner, std::string path)
        : real_(std::move(real)), owner_(owner), path_(std::move(path)) {}

    FileResult Read(char* buffer, std::size_t capacity, std::size_t& delivered) override {
        if (owner_.FailsNow("read", path_)) return owner_.Injected("read", path_);
        return real_->Read(buffer, capacity, delivered);
    }

    FileResult Size(std::uint64_t& bytes) override {
        if (owner_.FailsNow("size", path_)) return owner_.Injected("size", path_);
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
        if (!owner_.FailsNow("write", path_)) return real_->Write(bytes);
        if (owner_.fault() == Fault::ShortWrite) real_->Write(bytes.substr(0, bytes.size() / 2));
        return owner_.Injected("write", path_);
    }

    FileResult Complete() override {
        if (owner_.FailsNow("flush", path_)) return owner_.Injected("flush", path_);
        return real_->Complete();
    }

    FileResult Commit() override {
        if (owner_.FailsNow("rename", path_)) return owner_.Injected("rename", path_);
        return real_->Commit();
    }

private:
    std::unique_ptr<ReplacementFile> real_;
    FaultyFileSystem& owner_;
    std::string path_;
};

}  // namespace

bool FaultyFileSystem::FailsNow(const char* operation, const std::string& path) {
    ++calls_;
    log_.push_back(operation + (" " + path));
    if (beforeCall) beforeCall(log_.back());
    const bool fails = plan_.failingCall != 0 && (plan_.persistent ? calls_ >= plan_.failingCall
                                                                   : calls_ == plan_.failingCall);
    if (fails && failedPath_.empty()) failedPath_ = path;
    if (fails) failedPaths_.push_back(path);
    return fails;
}

FileResult FaultyFileSystem::Injected(const char* operation, const std::string& path) const {
    const bool refused = plan_.fault == Fault::Refused;
    return FileResult::Failure(
        {operation, path, refused ? 5 : 112,
         refused ? "Access is denied" : "There is not enough space on the disk"});
}

FileResult FaultyFileSystem::ReadWholeFile(const std::string& path, std::int64_t maxBytes,
                                           FileContent& content) {
    Trace("read whole", path);
    if (FailsNow("read", path)) return Injected("read", path);
    return real_.ReadWholeFile(path, maxBytes, content);
}

FileResult FaultyFileSystem::OpenForReading(const std::string& path,
                                            std::unique_ptr<InputFile>& file) {
    Trace("open", path);
    if (FailsNow("open", path)) return Injected("open", path);
    std::unique_ptr<InputFile> real;
    FileResult result = real_.OpenForReading(path, real);
    if (result.ok) file = std::make_unique<FaultyInputFile>(std::move(real), *this, path);
    return result;
}

FileResult FaultyFileSystem::CreateFolder(const std::string& path) {
    Trace("create folder", path);
    if (FailsNow("create folder", path)) return Injected("create folder", path);
    return real_.CreateFolder(path);
}

FileResult FaultyFileSystem::BeginReplacement(const std::string& path, const std::string& like,
                                              std::unique_ptr<ReplacementFile>& file) {
    Trace("create", TemporaryPathFor(path));
    if (FailsNow("create", TemporaryPathFor(path)))
        return Injected("create", TemporaryPathFor(path));
    std::unique_ptr<ReplacementFile> real;
    FileResult result = real_.BeginReplacement(path, like, real);
    if (result.ok) file = std::make_unique<FaultyReplacementFile>(std::move(real), *this, path);
    return result;
}

FileResult FaultyFileSystem::RemoveEmptyFile(const std::string& path) {
    Trace("remove", path);
    if (FailsNow("remove", path)) return Injected("remove", path);
    return real_.RemoveEmptyFile(path);
}

FileResult FaultyFileSystem::MoveWithoutReplacing(const std::string& from, const std::string& to) {
    if (FailsNow("move", from)) return Injected("move", from);
    return real_.MoveWithoutReplacing(from, to);
}

FileResult FaultyFileSystem::FlushFolder(const std::string& path) {
    Trace("flush", path);
    if (FailsNow("flush", path)) return Injected("flush", path);
    return real_.FlushFolder(path);
}

FileResult FaultyFileSystem::CopyFile(const std::string& from, const std::string& to) {
    Trace("copy", to);
    if (FailsNow("copy", to)) return Injected("copy", TemporaryPathFor(to));
    return real_.CopyFile(from, to);
}

}  // namespace pk2::test
