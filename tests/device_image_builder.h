// A device image built to order, as the programmer software reads it, for
// the tests and the benchmark alike. Needs nothing but the patcher.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace pk2::test {

std::string LittleEndian32(std::uint32_t value);

// A device image laid out as the programmer software reads it: the header,
// families, level-6 part records naming listed families, and scripts.
// Everything is settable so a test can build exactly the file it needs.
struct DeviceImageBuilder {
    // The family of the four built-in records: the 15th family record, as in
    // the published files, where each family's id equals its position.
    static constexpr std::uint16_t DefaultFamily = 14;
    // The highest script number that the built-in records name.
    static constexpr std::size_t DefaultScripts = 261;

    std::uint32_t major = 1;
    std::uint32_t minor = 62;
    std::uint32_t revision = 0;
    std::string notes = "notes";
    std::uint8_t layoutLevel = 6;
    // The id field of each family record, which nothing looks parts up by.
    std::vector<std::uint16_t> familyIds = PositionIds(DefaultFamily + 1);
    // The name of each family by index; the others are "Family " and the id.
    std::vector<std::string> familyNames;
    std::vector<std::string> partNames = {"PIC16F1829", "PIC16F1933", "PIC16F1934"};
    // The family number (a position) of each part by index; parts beyond it
    // are in DefaultFamily.
    std::vector<std::uint16_t> partFamilies;
    std::vector<std::string> scriptComments = std::vector<std::string>(DefaultScripts, "a script");
    // 16-bit numbers to set in the body of each PIC16F1933 record, by body offset.
    std::map<std::uint64_t, std::uint16_t> anchorNumbers;
    // The counts as stored; each is the number of its records unless set.
    std::optional<std::int32_t> familiesCount, partsCount, scriptsCount;
    std::string trailer;  // bytes after the last script

    // A length, 7 bits a byte with the top bit marking continuation.
    static std::string NotesLengthPrefix(std::uint64_t length);
    // 0, 1, ... count - 1.
    static std::vector<std::uint16_t> PositionIds(std::size_t count);
    // A record of the built-in records' body, with its own family number and
    // device id: it names the scripts they name.
    static std::string Record(const std::string& name, std::uint16_t family = DefaultFamily);
    std::string PartRecord(std::size_t index) const;
    std::int32_t StoredPartsCount() const;
    // Everything before the first family.
    std::string Header() const;
    std::string Families() const;
    std::string Scripts() const;
    std::string Build() const;
};

}  // namespace pk2::test
