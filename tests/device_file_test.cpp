// Reading the device file, and its version.
#include "device_file.h"

#include <algorithm>
#include <climits>

#include "device_version.h"
#include "file_system.h"
#include "test_support.h"

namespace pk2::test {
namespace {

using namespace std::string_literals;

// TwoDigitText pads the digits and leaves the sign out of the width, so -1 becomes "-01" while -12
// stays as it is. INT_MIN is listed because its magnitude, 2147483648, does not fit in an int32,
// so a formatter that merely negates the number would overflow.
TEST(NumberFormats, PadMinorAndRevisionButNeverCutThem) {
    struct Case {
        std::int32_t n;
        const char* decimal;
        const char* twoDigit;
    };
    const Case cases[] = {
        {0, "0", "00"},
        {5, "5", "05"},
        {62, "62", "62"},
        {100, "100", "100"},
        {-1, "-1", "-01"},
        {-12, "-12", "-12"},
        {INT_MIN, "-2147483648", "-2147483648"},
        {INT_MAX, "2147483647", "2147483647"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DecimalText(c.n), c.decimal) << c.n;
        EXPECT_EQ(TwoDigitText(c.n), c.twoDigit) << c.n;
    }
}

// The version is three 32-bit little-endian numbers, twelve bytes in all. The minor number and the
// revision are padded to two digits, the major number is not: 1, 5, 0 gives "1.05.00".
TEST(ReadVersion, BuildsTheVersionText) {
    struct Case {
        std::uint32_t major, minor, revision;
        const char* text;
    };
    const Case cases[] = {
        {1, 62, 0, "1.62.00"},
        {1, 61, 1, "1.61.01"},
        {1, 5, 0, "1.05.00"},
        {12, 60, 100, "12.60.100"},
        {1, 62, 12, "1.62.12"},
        // Stored values with the top bit set are two's complement.
        {1, 62, 0xFFFFFFFF, "1.62.-01"},
        {0x80000000, 62, 0, "-2147483648.62.00"},
    };
    for (const Case& c : cases) {
        const DeviceFileVersion version = ReadVersion(
            LittleEndian32(c.major) + LittleEndian32(c.minor) + LittleEndian32(c.revision));
        EXPECT_EQ(version.text, c.text);
        // The number is checked as well as the text, and as signed: a stored 0xFFFFFFFF must come
        // back as -1.
        EXPECT_EQ(version.revision, static_cast<std::int32_t>(c.revision));
    }
}

TEST(ReadVersion, ReadsAFileCutShortAsIfZeroBytesFollowed) {
    EXPECT_EQ(ReadVersion("").text, "0.00.00");
    // The s suffix keeps the zero bytes in the longer inputs below, since a plain literal turned
    // into a string would end at its first zero.
    EXPECT_EQ(ReadVersion("\x01"s).text, "1.00.00");
    // Six bytes hold the whole major number and half of the minor one, 0x3E or 62. The two missing
    // bytes of the minor number and all four of the revision count as zero.
    EXPECT_EQ(ReadVersion("\x01\x00\x00\x00\x3E\x00"s).text, "1.62.00");
    EXPECT_EQ(ReadVersion("\x01\x00\x00\x00\x3E\x00\x00\x00\x05"s).text, "1.62.05");
    // Bytes after the version play no part.
    EXPECT_EQ(
        ReadVersion(LittleEndian32(1) + LittleEndian32(62) + LittleEndian32(0) + "\xFF"s).text,
        "1.62.00");
}

class ReadDeviceFileTest : public FolderTest {};

TEST_F(ReadDeviceFileTest, LeavesTheImageAloneWhenTheFileIsAbsent) {
    DeviceFileImage image;
    const DeviceFileRead read = ReadDeviceFile(*files_, DevicePath().string(),
                                               files_->Inspect(DevicePath().string()), image);
    EXPECT_FALSE(read.present);
    EXPECT_EQ(image.content.size(), 0u);
    // Both halves of the image are checked, since the bytes and their count are separate fields
    // that have to agree.
    EXPECT_EQ(image.byteCount, 0);
}

TEST_F(ReadDeviceFileTest, ReadsAReadOnlyFileWhole) {
    const std::string bytes = DeviceImageBuilder{}.Build();
    WriteBytes(DevicePath(), bytes);
    // The file is made read-only only after its bytes are in place, because the mark could block
    // the write.
    MakeReadOnly(DevicePath());
    DeviceFileImage image;
    const DeviceFileRead read = ReadDeviceFile(*files_, DevicePath().string(),
                                               files_->Inspect(DevicePath().string()), image);
    EXPECT_TRUE(read.present);
    EXPECT_TRUE(read.read.ok) << read.read.error.reason;
    EXPECT_EQ(image.content.Bytes(), bytes);
    EXPECT_EQ(image.byteCount, static_cast<std::int32_t>(bytes.size()));
}

TEST_F(ReadDeviceFileTest, RefusesAFileTooLargeForItsByteCount) {
    WriteBytes(DevicePath(), DeviceImageBuilder{}.Build());
    // 1 << 31 is 2147483648, one more than the largest int32, so this is the smallest size that
    // byteCount cannot hold. The shift is done in uintmax_t because the value would not fit in an
    // int either.
    std::filesystem::resize_file(DevicePath(), std::uintmax_t{1} << 31);  // sparse
    DeviceFileImage image;
    const DeviceFileRead read = ReadDeviceFile(*files_, DevicePath().string(),
                                               files_->Inspect(DevicePath().string()), image);
    // A refused file still counts as present, which keeps it distinct from an absent one: only
    // read.ok tells of the failure, and the image stays empty.
    EXPECT_TRUE(read.present);
    EXPECT_FALSE(read.read.ok);
    EXPECT_EQ(image.content.size(), 0u);
}

TEST_F(ReadDeviceFileTest, ReportsAFolderInTheFilesPlaceAsAbsent) {
    // Something does stand at the path here, so Inspect has an entry to report, and the read must
    // still treat it as no device file.
    std::filesystem::create_directory(DevicePath());
    DeviceFileImage image;
    EXPECT_FALSE(ReadDeviceFile(*files_, DevicePath().string(),
                                files_->Inspect(DevicePath().string()), image)
                     .present);
}

// A file that grows or fails while it is read whole is never taken for what
// was read: the read past its end must find nothing, and succeed.
TEST(ReadExactly, TellsAFileThatGrewOrFailedAfterItsLength) {
    // Delivers its bytes, then, as asked, one more or a failure.
    class Stub final : public InputFile {
    public:
        Stub(std::string bytes, FileResult last) : bytes_(std::move(bytes)), last_(last) {}
        FileResult Read(char* buffer, std::size_t capacity, std::size_t& delivered) override {
            // Once the bytes are used up, every further call returns last_ and leaves delivered as
            // the caller set it.
            if (at_ == bytes_.size()) return last_;
            // A read gives at most what is left: with "abcd" and three bytes taken, the next one
            // delivers a single byte.
            delivered = std::min(capacity, bytes_.size() - at_);
            bytes_.copy(buffer, delivered, at_);
            at_ += delivered;
            return FileResult::Success();
        }
        FileResult Size(std::uint64_t& bytes) override {
            bytes = bytes_.size();
            return FileResult::Success();
        }

    private:
        std::string bytes_;
        FileResult last_;
        std::size_t at_ = 0;
    };
    const FileResult failed = FileResult::Failure({FileOperation::Read, "f", 5, "I/O error"});
    struct Case {
        const char* name;
        std::string bytes;
        FileResult last;
        const char* reason;  // empty for success
    };
    // Each stub is read into three bytes. "abc" fills them exactly, "abcd" has a fourth byte left
    // for the read past the end to find, and the last case fails on that read although all three
    // bytes arrived.
    const Case cases[] = {
        {"as long as it was", "abc", FileResult::Success(), ""},
        {"grown by a byte", "abcd", FileResult::Success(), "the file changed while it was read"},
        {"failing past its end", "abc", failed, "I/O error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Stub file(c.bytes, c.last);
        // The size of content is the length asked for, so it has to be set before the call.
        std::string content(3, '\0');
        const FileResult read = ReadExactly(file, "f", content);
        EXPECT_EQ(read.ok, std::string(c.reason).empty());
        EXPECT_EQ(read.error.reason, c.reason);
    }
}

}  // namespace
}  // namespace pk2::test
