// A real full disk: the device folder on a small tmpfs, with too little room
// for what the patch surely writes, which it refuses up front, or room for
// that but not for a large readme's rebuild, which fills the disk meanwhile.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "test_support.h"

namespace pk2::test {
namespace {

constexpr std::size_t Kib = 1024;

class FullDiskTest : public FolderTest {
public:
    // Mounts a tmpfs of the given size at folder_/disk and fills it with a
    // device folder holding a 1 MiB device file and a readme of readmeBytes.
    bool MountDisk(std::size_t bytes, std::size_t readmeBytes) {
        disk_ = folder_ / "disk";
        std::filesystem::create_directory(disk_);
        const std::string mount =
            "mount -t tmpfs -o size=" + std::to_string(bytes) + " tmpfs '" + disk_.string() + "'";
        if (std::system(mount.c_str()) != 0) return false;
        mounted_ = true;
        DeviceImageBuilder builder;
        builder.scriptComments.push_back(std::string(1024 * Kib, 't'));
        device_ = builder.Build();
        readme_ = ShortReadme + std::string(readmeBytes, 'x') + "\r\n";
        WriteBytes(disk_ / "PK2DeviceFile.dat", device_);
        WriteBytes(disk_ / "PicKit 2 Readme.txt", readme_);
        return true;
    }

    ~FullDiskTest() override {
        if (mounted_) std::system(("umount '" + disk_.string() + "'").c_str());
    }

    // Runs the console program on the disk, with the arguments; returns its
    // standard error.
    std::string Run(const char* arguments, int exitCode) {
        const std::string command = "'" CONSOLE_PROGRAM "' " + std::string(arguments) + " '" +
                                    disk_.string() + "' > /dev/null 2> '" +
                                    (folder_ / "err").string() + "'";
        const int status = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == exitCode) << status;
        return ReadBytes(folder_ / "err");
    }

    std::filesystem::path disk_;
    bool mounted_ = false;
    std::string device_;
    std::string readme_;
};

TEST_F(FullDiskTest, StopsWithTheReasonAndLosesNothing) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small disk needs root";
    struct Case {
        const char* name;
        std::size_t room, readme;
        int exitCode;
        const char* failing;
        const char* reason;
    };
    const Case cases[] = {
        {"no room for the backups", 1024 * Kib + 300 * Kib, 0, 3, "There is not room enough",
         "bytes there, and "},
        {"room for the backups, not for the new device file", 2 * 1024 * Kib + 300 * Kib, 0, 3,
         "There is not room enough", "bytes there, and "},
        {"room for all but a large readme's rebuild", 5 * 1024 * Kib + 512 * Kib, 1024 * Kib, 1,
         "Could not rewrite the readme", std::strerror(ENOSPC)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(MountDisk(c.room, c.readme)) << "cannot mount a tmpfs here";
        // --check gives the patch's verdict.
        Run("--check", c.exitCode == 3 ? 3 : 0);
        const std::string error = Run("--yes --no-wait", c.exitCode);
        EXPECT_NE(error.find(c.failing), std::string::npos) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        if (c.exitCode == 3) {
            EXPECT_FALSE(std::filesystem::exists(disk_ / "Saved"));
        }
        EXPECT_EQ(ReadBytes(disk_ / "PK2DeviceFile.dat"), device_);
        EXPECT_EQ(ReadBytes(disk_ / "PicKit 2 Readme.txt"), readme_);
        for (const auto& entry : std::filesystem::recursive_directory_iterator(disk_)) {
            EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
            if (entry.path().filename() == "PK2DeviceFile.dat" &&
                entry.path().parent_path() != disk_) {
                EXPECT_EQ(ReadBytes(entry.path()), device_) << "a backup is whole or absent";
            }
        }
        std::system(("umount '" + disk_.string() + "'").c_str());
        mounted_ = false;
    }
}

}  // namespace
}  // namespace pk2::test
