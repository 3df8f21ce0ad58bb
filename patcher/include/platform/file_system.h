// The whole surface the patcher may ask of the operating system's file layer.
// One backend per platform implements it; the patcher never includes a platform header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace pk2 {

// What a file operation attempted; the run's words say it.
enum class FileOperation {
    Open,
    OpenFolder,
    Read,
    Size,
    Write,
    Flush,
    Close,
    Rename,
    Move,  // a rename that replaces nothing
    Create,
    CreateFolder,
    Copy,
    Remove,
    Delete,
    Inspect,
    Find,
    Lock,
    SetPermissions,
    SetAttributes,
    Edit,  // of a readme by the line rules
};

// What the patcher found wrong itself where no system call failed; the run's
// words say it.
enum class OwnFinding {
    None,         // a system call failed: reason says why
    NotLookedAt,  // the path is not one the run's look at the folder took
    Uneditable,   // the content is not text the readme's line rules edit
};

// A file operation that failed, as the system reported it.
struct FileError {
    FileOperation operation = FileOperation::Open;
    std::string path;
    int code = 0;        // errno or GetLastError()
    std::string reason;  // the system's own text for code
    OwnFinding finding = OwnFinding::None;
};

// Success, or the one operation that failed.
struct FileResult {
    bool ok = true;
    FileError error;

    static FileResult Success() { return {}; }
    static FileResult Failure(FileError error) { return {false, std::move(error)}; }
};

// What a path names, looked at without following a link there.
enum class PathKind {
    Absent,      // nothing of that name
    File,        // an ordinary file: what FileExists counts
    HiddenFile,  // a file with the hidden or system attribute (Windows)
    Folder,
    Link,           // a symbolic link, a junction or another reparse point
    Other,          // a device, a pipe or a socket
    Uninspectable,  // the system would not say; error tells why
};

// Two paths lead to the same folder when their identities are equal.
struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    bool operator==(const FileIdentity&) const = default;
};

struct PathInfo {
    PathKind kind = PathKind::Absent;
    std::string linkTarget;  // for a link: where it points, as stored
    FileIdentity identity;   // for a folder
    FileError error;         // for Uninspectable

    static PathInfo Of(PathKind kind) { return {kind, {}, {}, {}}; }
    static PathInfo FolderWith(FileIdentity identity) {
        return {PathKind::Folder, {}, identity, {}};
    }
    static PathInfo LinkTo(std::string target) {
        return {PathKind::Link, std::move(target), {}, {}};
    }
    static PathInfo Unknown(FileError error) {
        return {PathKind::Uninspectable, {}, {}, std::move(error)};
    }
};

// Held while a run works in a folder; dropping it lets the next run in.
class FolderLock {
public:
    virtual ~FolderLock() = default;
};

enum class LockOutcome {
    Held,
    Busy,      // another run holds it
    InTheWay,  // something this program did not make stands where the lock goes
    Failed,
};

// A file's whole content as the file layer read it: a copy in memory, or,
// where the system offers it, the file's own pages mapped read-only, which
// costs neither a copy nor memory of its own. A mapped file shows any later
// change to it, so StillAsRead tells whether it is still as it was read; a
// copy in memory always is.
class FileContent {
public:
    // A file's pages mapped into memory, given back when dropped.
    class Mapping {
    public:
        virtual ~Mapping() = default;
        virtual std::string_view Bytes() const = 0;
        virtual FileResult StillAsRead() const = 0;
    };

    FileContent() = default;
    explicit FileContent(std::string copy) : copy_(std::move(copy)) {}
    explicit FileContent(std::unique_ptr<Mapping> mapping) : mapping_(std::move(mapping)) {}

    std::string_view Bytes() const { return mapping_ ? mapping_->Bytes() : copy_; }
    // The mapping the bytes are read from, or nullptr for a copy.
    const Mapping* mapping() const { return mapping_.get(); }
    std::size_t size() const { return Bytes().size(); }
    // Whatever was made from the content is what the file held only if this
    // succeeds once nothing reads the content any more.
    FileResult StillAsRead() const {
        return mapping_ ? mapping_->StillAsRead() : FileResult::Success();
    }

private:
    std::string copy_;
    std::unique_ptr<Mapping> mapping_;
};

// Bytes written somewhere in order.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual FileResult Write(std::string_view bytes) = 0;
    // Writes bytes. Where they lie within content and content maps a file, a
    // file backend may have the system copy them from that file in the kernel.
    virtual FileResult WriteFrom(const FileContent& content, std::string_view bytes) {
        (void)content;
        return Write(bytes);
    }
};

// A file opened for reading from its start.
class InputFile {
public:
    virtual ~InputFile() = default;
    // Reads up to capacity bytes; delivered is 0 only at the end of the file.
    virtual FileResult Read(char* buffer, std::size_t capacity, std::size_t& delivered) = 0;
    // The file's length now, so that a reader can make room for all of it.
    virtual FileResult Size(std::uint64_t& bytes) = 0;
};

// New content for a file, written beside it under a temporary name. Complete
// puts the content on the disk; Commit then puts it in the file's place in one
// rename, so the file is either wholly old or wholly new. Dropping the object
// uncommitted removes the temporary file. The temporary file is created new
// and never through a link; the rename replaces whatever entry holds the name,
// a link included, and follows none.
class ReplacementFile : public ByteSink {
public:
    // Flushes the content to the disk and closes the temporary file; nothing
    // more is written. Done as soon as the content is whole, so that unflushed
    // data does not pile up while the next file is written.
    virtual FileResult Complete() = 0;
    // Renames the content over the target and makes the rename durable;
    // content not yet completed is completed first. A failure means the
    // target was left as it was.
    virtual FileResult Commit() = 0;
};

class FileSystem {
public:
    virtual ~FileSystem() = default;

    // The separator between a folder and a name in this platform's paths.
    virtual char PathSeparator() const = 0;

    // The working folder's full path, ending in a separator, for messages
    // that name it; "." and a separator when the system cannot tell it.
    virtual std::string WorkingFolder() = 0;

    // Where the system keeps a per-user copy of the files of folder for
    // programs that may not write there (Windows' VirtualStore), ending in
    // a separator; empty where it keeps none.
    virtual std::string PerUserFolderOf(const std::string& folder) = 0;

    // Whether folder lies in such a store of per-user copies: a file made
    // there hides the one it stands for from programs run without rights.
    virtual bool IsPerUserFolder(const std::string& folder) = 0;

    // True when exactly this path names a file that is neither a folder nor
    // hidden nor a system file nor a link. Opens nothing.
    virtual bool FileExists(const std::string& path) = 0;

    // What is at path; a trailing separator is ignored. Never follows a link
    // in the last name; reads and writes nothing.
    virtual PathInfo Inspect(const std::string& path) = 0;

    // Takes the lock that keeps other runs out of the folder (empty for the
    // working folder, else ending in a separator) until lock is dropped. It
    // never deletes, empties or follows anything it did not make. error is
    // set when Failed, and its path names what is in the way when InTheWay.
    virtual LockOutcome LockFolder(const std::string& folder, std::unique_ptr<FolderLock>& lock,
                                   FileError& error) = 0;

    // The outcome LockFolder would have now, found without taking the lock
    // or opening anything a run would take: Held means the lock is free.
    virtual LockOutcome PeekLock(const std::string& folder, FileError& error) = 0;

    // Whether this user may make and replace names in the folder (empty for
    // the working folder), judged without writing anything: by its
    // permissions and by the file system or volume it is on.
    virtual FileResult CheckWritable(const std::string& folder) = 0;

    // How many bytes this user may still write on the volume of folder
    // (empty for the working folder); false when the system does not say.
    virtual bool FreeBytes(const std::string& folder, std::uint64_t& bytes) = 0;

    // True when the file at path may not be written (its read-only attribute
    // on Windows, no write permission bit at all on POSIX).
    virtual bool IsReadOnly(const std::string& path) = 0;

    // Reads the whole file, opened without sharing where the platform has
    // share modes (Windows; POSIX has no such lock, and maps the file). A
    // file longer than maxBytes, or one that changes size while it is read,
    // is an error.
    virtual FileResult ReadWholeFile(const std::string& path, std::int64_t maxBytes,
                                     FileContent& content) = 0;

    // Opens an existing file for reading, without sharing where the platform
    // has share modes. A link is not followed: it is an error.
    virtual FileResult OpenForReading(const std::string& path,
                                      std::unique_ptr<InputFile>& file) = 0;

    // Creates one folder level; a folder already there is success, a link
    // there is an error. A folder made now takes the permission bits (the
    // set-user and set-group bits aside), the owner and the group of the
    // folder that holds it, where the system has them and this process may
    // set them; the umask plays no part.
    virtual FileResult CreateFolder(const std::string& path) = 0;

    // Starts new content for the file at path (which may or may not exist).
    // It takes the permission bits of the file at like, and its owner and
    // group where this process may set them, whatever the umask: a file that
    // replaces another is what the old one was but for its bytes. With no
    // file at like it gets what a new file gets.
    virtual FileResult BeginReplacement(const std::string& path, const std::string& like,
                                        std::unique_ptr<ReplacementFile>& file) = 0;
    // New content that takes what the file it replaces has.
    FileResult BeginReplacement(const std::string& path, std::unique_ptr<ReplacementFile>& file) {
        return BeginReplacement(path, path, file);
    }

    // Copies a whole file so that the target appears complete or not at all;
    // neither the source nor the target is taken through a link. The copy
    // takes the source's permission bits, and its owner and group where this
    // process may set them, so that it is never open to more users than the
    // source. The copy's name is sure to survive a power cut once FlushFolder
    // has flushed its folder, so that copies made together cost one flush.
    virtual FileResult CopyFile(const std::string& from, const std::string& to) = 0;

    // Gives the file at from the name to, in the same volume, only where
    // nothing stands at to: what is there is never replaced, and that is an
    // error. A link at from is moved itself, never followed. The new name is
    // sure to survive a power cut when the call returns.
    virtual FileResult MoveWithoutReplacing(const std::string& from, const std::string& to) = 0;

    // Removes the folder at path if it is empty; one that holds anything stays.
    virtual FileResult RemoveEmptyFolder(const std::string& path) = 0;

    // Removes the file at path if it is empty, never through a link; one that
    // holds anything stays, and that is an error. The removal is durable
    // once FlushFolder has flushed the folder.
    virtual FileResult RemoveEmptyFile(const std::string& path) = 0;

    // Makes the names made in the folder at path so far survive a power cut.
    // Windows makes each name durable as it is made, so there nothing is left
    // to do.
    virtual FileResult FlushFolder(const std::string& path) = 0;
};

// The file layer of the platform this program was built for.
std::unique_ptr<FileSystem> NewPlatformFileSystem();

// The name under which a replacement or a copy is written before its rename.
std::string TemporaryPathFor(const std::string& path);

// The system's own text for an error code of this platform (errno, or
// GetLastError()), as a FileError's reason gives it.
std::string SystemReason(int code);

// The failure of a file that did not hold still while it was read.
FileResult ChangedWhileRead(const std::string& path);

// Fills content, already sized to the file's length, from file; a file that
// turns out shorter or longer meanwhile is an error. For the backends'
// ReadWholeFile.
FileResult ReadExactly(InputFile& file, const std::string& path, std::string& content);

// Writes the rest of from, from where it has been read to, into to.
FileResult CopyRest(InputFile& from, ByteSink& to);

}  // namespace pk2
