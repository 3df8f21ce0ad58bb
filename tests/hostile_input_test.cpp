// Malformed and extreme inputs, run as whole patches on real files: every
// run either refuses and changes nothing or writes a well-formed result.
#include <algorithm>

#include "patch_description.h"
#include "patch_run.h"
#include "test_support.h"

namespace pk2::test {
namespace {

using namespace std::string_literals;

class HostileInputTest : public FolderTest {
public:
    // Runs a patch on the given files; returns true when it completed.
    bool Patch(const std::string& device, const std::string& readme) {
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directory(folder_);
        WriteBytes(DevicePath(), device);
        WriteBytes(ReadmePath(), readme);
        RecordingHost host;
        PatchRun(host, *files_, Folder());
        return host.calls.back() == "enable";
    }

    const std::string readme_ = "Readme\r\n\r\nVersion 0\r\n";
};

TEST_F(HostileInputTest, ShortFilesAndOddLengthPrefixesAreRefusedOrPatchedWhole) {
    std::vector<std::string> images;
    const std::string sample = DeviceImageBuilder{}.Build();
    for (std::size_t size : {0, 1, 12, 13, 21}) images.push_back(sample.substr(0, size));
    // Five length bytes with every pattern of continuation bits.
    for (int pattern = 0; pattern < 32; ++pattern) {
        std::string prefix;
        for (int i = 0; i < 5; ++i) prefix += static_cast<char>(((pattern >> i) & 1) ? 0x81 : 0x01);
        images.push_back(sample.substr(0, 12) + prefix + sample.substr(13));
    }
    // The notes length of 5 written in one to five bytes: each must patch.
    for (int extra = 0; extra < 5; ++extra) {
        std::string prefix(1, static_cast<char>(extra ? 0x85 : 0x05));
        for (int i = 1; i <= extra; ++i) prefix += static_cast<char>(i < extra ? 0x80 : 0x00);
        images.push_back(sample.substr(0, 12) + prefix + sample.substr(13));
    }
    int patched = 0;
    for (const std::string& image : images) {
        if (Patch(image, readme_)) {
            ++patched;
            EXPECT_EQ(ReadBytes(DevicePath()).size(), image.size() + BuiltInRecordBytes().size());
        } else {
            EXPECT_EQ(ReadBytes(DevicePath()), image);
            EXPECT_EQ(ReadBytes(ReadmePath()), readme_);
        }
    }
    // Each way of writing the notes length finds the parts count behind it.
    EXPECT_GE(patched, 5);
}

TEST_F(HostileInputTest, CtrlZAnywhereIsKeptWithAllThatFollows) {
    const std::string device = DeviceImageBuilder{}.Build();
    const std::string readme = "a\r\nb\rc\nPIC16F1933\r\n\r\nend";
    // As the very last byte it stays the last, after the last line's end.
    ASSERT_TRUE(Patch(device, readme));
    const std::string whole = ReadBytes(ReadmePath());
    ASSERT_TRUE(Patch(device, readme + "\x1A"));
    EXPECT_EQ(ReadBytes(ReadmePath()), whole + "\x1A");
    // Anywhere else it is a byte like any other, here like a '#' in its place.
    for (std::size_t at = 0; at < readme.size(); ++at) {
        ASSERT_TRUE(Patch(device, readme.substr(0, at) + "#" + readme.substr(at)));
        std::string expected = ReadBytes(ReadmePath());
        std::replace(expected.begin(), expected.end(), '#', '\x1A');
        ASSERT_TRUE(Patch(device, readme.substr(0, at) + "\x1A" + readme.substr(at)));
        EXPECT_EQ(ReadBytes(ReadmePath()), expected) << "Ctrl-Z at " << at;
    }
}

TEST_F(HostileInputTest, AReadmeLineOfManyMegabytesIsRewrittenWhole) {
    const std::string line = std::string(24 << 20, 'x') + "pic16f1933";
    ASSERT_TRUE(Patch(DeviceImageBuilder{}.Build(), "a\r\nb\r\nc1.62.00\r\n" + line));
    const std::string expected =
        "a\r\nb\r\nc1.62.01\r\n" + std::string(DeviceListLine) + "\r\n \r\n" + line + "\r\n";
    // Compared as a truth value: a failure must not print 24 MiB.
    EXPECT_TRUE(ReadBytes(ReadmePath()) == expected);
}

}  // namespace
}  // namespace pk2::test
