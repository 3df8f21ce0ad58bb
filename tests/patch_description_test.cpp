// The description of the patch: the four built-in part records, decoded
// from their hex text, and the readme line that lists them.
#include "patch_description.h"

#include <cstring>
#include <sstream>

#include "device_database.h"
#include "test_support.h"

namespace pk2::test {
namespace {

using namespace std::string_literals;

constexpr std::size_t BodySize = PartBodyBytes;

std::string BodyOf(const PartRecord& record) { return record.substr(1 + record[0]); }

float FloatAt(const std::string& body, std::size_t offset) {
    float value = 0;
    std::memcpy(&value, body.data() + offset, sizeof value);
    return value;
}

TEST(BuildPartRecord, GivesEachRecordItsNameAndAFullBody) {
    const char* names[] = {"PIC16F1826", "PIC16LF1826", "PIC16F1827", "PIC16LF1827"};
    std::size_t total = 0;
    for (int index = 1; index <= PartRecordCount; ++index) {
        const PartRecord record = BuildPartRecord(index);
        const std::string name = names[index - 1];
        EXPECT_EQ(record.substr(0, 1 + name.size()), static_cast<char>(name.size()) + name);
        EXPECT_EQ(record.size(), 1 + name.size() + BodySize);
        EXPECT_EQ(BuiltInPartRecords[index - 1].partName, name);
        total += record.size();
    }
    EXPECT_EQ(total, 854u);
}

TEST(BuildPartRecord, DecodesTheFirstRecordExactly) {
    const PartRecord record = BuildPartRecord(1);
    EXPECT_EQ(record.substr(0, 15),
              "\x0A"
              "PIC16F1826"
              "\x0E\x00\x80\x27"s);
    EXPECT_EQ(record.substr(record.size() - 16), "\x4A"s + std::string(15, '\0'));
    EXPECT_EQ(BuildPartRecord(2).substr(0, 16),
              "\x0B"
              "PIC16LF1826"
              "\x0E\x00\x80\x28"s);
    // Bytes of 0x80 and above keep their value.
    for (unsigned char high : {0x80, 0x84, 0xA0, 0xAC, 0xE0, 0xE6, 0xFF}) {
        EXPECT_NE(record.find(static_cast<char>(high)), std::string::npos) << int(high);
    }
}

TEST(BuildPartRecord, BodiesDifferOnlyInIdAndVoltageFields) {
    const std::string first = BodyOf(BuildPartRecord(1));
    struct Expected {
        std::uint16_t deviceId;
        std::uint8_t byte7;
        float voltage;
    };
    const Expected expected[] = {
        {0x2780, 0x08, 5.0f}, {0x2880, 0x08, 3.6f}, {0x27A0, 0x10, 5.0f}, {0x28A0, 0x10, 3.6f}};
    for (int index = 1; index <= PartRecordCount; ++index) {
        const std::string body = BodyOf(BuildPartRecord(index));
        ASSERT_EQ(body.size(), BodySize);
        const Expected& e = expected[index - 1];
        EXPECT_EQ(BodyNumber(body, 2), e.deviceId) << index;
        EXPECT_EQ(static_cast<std::uint8_t>(body[7]), e.byte7) << index;
        EXPECT_EQ(FloatAt(body, 74), e.voltage) << index;
        for (std::size_t offset = 0; offset < BodySize; ++offset) {
            if (offset == 2 || offset == 3 || offset == 7 || (offset >= 74 && offset <= 76))
                continue;
            EXPECT_EQ(body[offset], first[offset]) << "record " << index << " offset " << offset;
        }
    }
}

TEST(DeviceListLine, NamesEachRecordInItsOrderInColumnsOf16) {
    EXPECT_EQ(DeviceListLine, "PIC16F1826      PIC16LF1826     PIC16F1827      PIC16LF1827");
    // The names as the records themselves carry them, not as the list has them.
    std::istringstream listed{std::string(DeviceListLine)};
    for (int index = 1; index <= PartRecordCount; ++index) {
        const PartRecord record = BuildPartRecord(index);
        std::string name;
        listed >> name;
        EXPECT_EQ(name, record.substr(1, static_cast<unsigned char>(record[0]))) << index;
    }
    EXPECT_TRUE(listed.eof());
}

}  // namespace
}  // namespace pk2::test
