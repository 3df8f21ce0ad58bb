// Reading the device file and decoding its header.
#include "device_file.h"

#include <climits>

#include "test_support.h"

namespace pk2::test {
namespace {

using namespace std::string_literals;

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

TEST(ByteReads, CountBytesBeyondTheEndAsZero) {
    const std::string bytes = "\x01\x02\xFF"s;
    EXPECT_EQ(ReadDword(bytes, 1), 0xFF0201u);
    EXPECT_EQ(ReadDword(bytes, 3), 0xFFu);
    EXPECT_EQ(ReadDword(bytes, 4), 0u);
    EXPECT_EQ(ReadDword(bytes, 0), 0u);
    EXPECT_EQ(ReadByte(bytes, 3), 0xFF);
    EXPECT_EQ(ReadByte(bytes, 4), 0);
    EXPECT_EQ(ReadByte(bytes, 0), 0);
}

std::string HeaderWith(std::string notesPrefix, std::string notes, std::uint32_t count) {
    return LittleEndian32(1) + LittleEndian32(62) + LittleEndian32(0) + notesPrefix + notes +
           "\xEE\xEE\xEE\xEE"s + LittleEndian32(count);
}

TEST(DecodeHeader, FindsThePartsCountBehindTheNotes) {
    struct Case {
        const char* name;
        std::string content;
        bool readable;
        std::uint64_t partsCountPos;
        std::int32_t partsCount;
    };
    const std::string fiveByteLength = "\x80\x80\x80\x80\x01"s;  // 2^28
    const Case cases[] = {
        {"no notes", HeaderWith("\x00"s, "", 7), true, 18, 7},
        {"5 bytes of notes", HeaderWith("\x05"s, "abcde", 300), true, 23, 300},
        {"127 bytes, one length byte", HeaderWith("\x7F"s, std::string(127, 'n'), 9), true, 145, 9},
        {"128 bytes, two length bytes", HeaderWith("\x80\x01"s, std::string(128, 'n'), 9), true,
         147, 9},
        {"237 bytes", HeaderWith("\xED\x01"s, std::string(237, 'n'), 4), true, 256, 4},
        {"300 bytes", HeaderWith("\xAC\x02"s, std::string(300, 'n'), 1234), true, 319, 1234},
        {"five length bytes, count beyond the end",
         LittleEndian32(1) + LittleEndian32(62) + LittleEndian32(0) + fiveByteLength, true,
         17 + 5 + (1u << 28), 0},
        {"count cut short", HeaderWith("\x00"s, "", 0x04030201).substr(0, 19), true, 18, 0x0201},
        {"six length bytes",
         LittleEndian32(1) + LittleEndian32(62) + LittleEndian32(0) + "\x80\x80\x80\x80\x80\x01"s +
             std::string(40, '\0'),
         false, 0, 0},
        {"length runs past the end",
         LittleEndian32(1) + LittleEndian32(62) + LittleEndian32(0) + "\x85\x80"s, false, 0, 0},
        {"no length byte", "\x01\x00\x00\x00\x3E\x00"s, false, 0, 0},
        {"empty file", "", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DeviceFileHeader header = DecodeHeader(c.content);
        EXPECT_EQ(header.notesLengthReadable, c.readable);
        EXPECT_EQ(header.partsCountPos, c.partsCountPos);
        EXPECT_EQ(header.partsCount, c.partsCount);
    }
}

TEST(DecodeHeader, BuildsTheVersionText) {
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
        const DeviceFileHeader header = DecodeHeader(
            LittleEndian32(c.major) + LittleEndian32(c.minor) + LittleEndian32(c.revision));
        EXPECT_EQ(header.versionText, c.text);
        EXPECT_EQ(header.versionRevision, static_cast<std::int32_t>(c.revision));
    }
    EXPECT_EQ(DecodeHeader("").versionText, "0.00.00");
    EXPECT_EQ(DecodeHeader("\x01\x00\x00\x00\x3E\x00"s).versionText, "1.62.00");
}

class ReadDeviceFileTest : public FolderTest {};

TEST_F(ReadDeviceFileTest, LeavesImageAndHeaderAloneWhenTheFileIsAbsent) {
    DeviceFileImage image;
    DeviceFileHeader header;
    const DeviceFileRead read = ReadDeviceFile(*files_, Prefix(), image, header);
    EXPECT_FALSE(read.present);
    EXPECT_EQ(image.content.size(), 0u);
    EXPECT_EQ(image.byteCount, 0);
    EXPECT_EQ(header.versionText, "");
    EXPECT_EQ(header.partsCountPos, 0u);
}

TEST_F(ReadDeviceFileTest, ReadsAReadOnlyFileWholeAndDecodesIt) {
    const std::string bytes = DeviceImageBuilder{}.Build();
    WriteBytes(DevicePath(), bytes);
    MakeReadOnly(DevicePath());
    DeviceFileImage image;
    DeviceFileHeader header;
    const DeviceFileRead read = ReadDeviceFile(*files_, Prefix(), image, header);
    EXPECT_TRUE(read.present);
    EXPECT_TRUE(read.read.ok) << read.read.error.reason;
    EXPECT_EQ(image.content.Bytes(), bytes);
    EXPECT_EQ(image.byteCount, static_cast<std::int32_t>(bytes.size()));
    EXPECT_EQ(header.versionText, "1.62.00");
    EXPECT_EQ(header.partsCount, 3);
}

TEST_F(ReadDeviceFileTest, RefusesAFileTooLargeForItsByteCount) {
    WriteBytes(DevicePath(), DeviceImageBuilder{}.Build());
    std::filesystem::resize_file(DevicePath(), std::uintmax_t{1} << 31);  // sparse
    DeviceFileImage image;
    DeviceFileHeader header;
    const DeviceFileRead read = ReadDeviceFile(*files_, Prefix(), image, header);
    EXPECT_TRUE(read.present);
    EXPECT_FALSE(read.read.ok);
    EXPECT_EQ(image.content.size(), 0u);
}

TEST_F(ReadDeviceFileTest, ReportsAFolderInTheFilesPlaceAsAbsent) {
    std::filesystem::create_directory(DevicePath());
    DeviceFileImage image;
    DeviceFileHeader header;
    EXPECT_FALSE(ReadDeviceFile(*files_, Prefix(), image, header).present);
}

}  // namespace
}  // namespace pk2::test
