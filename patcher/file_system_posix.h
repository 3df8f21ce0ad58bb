// The file layer on POSIX systems.
#pragma once

#include "file_system.h"

namespace pk2 {

// Implements FileSystem for POSIX: outcomes come back as a FileResult or a bool, and opened files
// are handed over through unique_ptr out-parameters, so the caller owns them.
class PosixFileSystem final : public FileSystem {
public:
    // Windows uses a backslash here, so joined paths must ask for it.
    char PathSeparator() const override { return '/'; }
    bool FileExists(const std::string& path) override;
    bool IsReadOnly(const std::string& path) override;
    FileResult ReadWholeFile(const std::string& path, std::int64_t maxBytes,
                             std::string& content) override;
    FileResult OpenForReading(const std::string& path, std::unique_ptr<InputFile>& file) override;
    FileResult CreateFolder(const std::string& path) override;
    FileResult BeginReplacement(const std::string& path,
                                std::unique_ptr<ReplacementFile>& file) override;
    FileResult CopyFile(const std::string& from, const std::string& to) override;
};

}  // namespace pk2
