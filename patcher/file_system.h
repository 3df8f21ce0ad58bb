// The whole surface the patcher may ask of the operating system's file layer.
// One backend per platform implements it; the patcher never includes a platform header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace pk2 {

// A file operation that failed, as the system reported it.
struct FileError {
    std::string operation;  // what was attempted, e.g. "write"
    std::string path;
    int code = 0;        // errno or GetLastError()
    std::string reason;  // the system's own text for code
};

// Success, or the one operation that failed.
struct FileResult {
    bool ok = true;
    FileError error;

    static FileResult Success() { return {}; }
    static FileResult Failure(FileError error) { return {false, std::move(error)}; }
};

// A file opened for reading from its start.
class InputFile {
public:
    virtual ~InputFile() = default;
    // Reads up to capacity bytes; delivered is 0 only at the end of the file.
    virtual FileResult Read(char* buffer, std::size_t capacity, std::size_t& delivered) = 0;
};

// New content for a file, written beside it under a temporary name. Complete
// puts the content on the disk; Commit then puts it in the file's place in one
// rename, so the file is either wholly old or wholly new. Dropping the object
// uncommitted removes the temporary file.
class ReplacementFile {
public:
    virtual ~ReplacementFile() = default;
    virtual FileResult Write(std::string_view bytes) = 0;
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

    // True when exactly this path names a file that is neither a folder nor
    // hidden nor a system file. Opens nothing.
    virtual bool FileExists(const std::string& path) = 0;

    // True when the file at path may not be written (its read-only attribute
    // on Windows, no write permission bit at all on POSIX).
    virtual bool IsReadOnly(const std::string& path) = 0;

    // Reads the whole file, opened without sharing where the platform has
    // share modes (Windows; POSIX has no such lock). A file longer than
    // maxBytes, or one that changes size while it is read, is an error.
    virtual FileResult ReadWholeFile(const std::string& path, std::int64_t maxBytes,
                                     std::string& content) = 0;

    // Opens an existing file for reading, without sharing where the platform
    // has share modes.
    virtual FileResult OpenForReading(const std::string& path,
                                      std::unique_ptr<InputFile>& file) = 0;

    // Creates one folder level; a folder already there is success.
    virtual FileResult CreateFolder(const std::string& path) = 0;

    // Starts new content for the file at path (which may or may not exist).
    virtual FileResult BeginReplacement(const std::string& path,
                                        std::unique_ptr<ReplacementFile>& file) = 0;

    // Copies a whole file so that the target appears complete or not at all.
    virtual FileResult CopyFile(const std::string& from, const std::string& to) = 0;
};

// The file layer of the platform this program was built for.
std::unique_ptr<FileSystem> NewPlatformFileSystem();

// The name under which a replacement or a copy is written before its rename.
std::string TemporaryPathFor(const std::string& path);

// Fills content, already sized to the file's length, from file; a file that
// turns out shorter or longer meanwhile is an error. For the backends'
// ReadWholeFile.
FileResult ReadExactly(InputFile& file, const std::string& path, std::string& content);

}  // namespace pk2
