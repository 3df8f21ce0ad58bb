// Builds device images field by field.
#include "device_image_builder.h"

#include "patch_description.h"

namespace pk2::test {

std::string LittleEndian32(std::uint32_t value) {
    std::string bytes;
    // The cast keeps the low eight bits of each shifted value, so the lowest byte comes first: 62
    // gives 3E 00 00 00.
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>(value >> (8 * i)));
    return bytes;
}

std::string DeviceImageBuilder::NotesLengthPrefix(std::uint64_t length) {
    std::string prefix;
    // The body runs at least once, so a length of 0 still gives one zero byte. A length of 300
    // gives AC 02: the low seven bits, 0x2C, with the top bit set, then 2.
    do {
        char byte = static_cast<char>(length & 0x7F);
        length >>= 7;
        // This is tested after the shift, so the last byte keeps its top bit clear and ends the
        // prefix.
        if (length != 0) byte = static_cast<char>(byte | 0x80);
        prefix.push_back(byte);
    } while (length != 0);
    return prefix;
}

namespace {

std::string LittleEndian16(std::uint16_t value) {
    return {static_cast<char>(value), static_cast<char>(value >> 8)};
}

std::string StringField(const std::string& text) {
    return DeviceImageBuilder::NotesLengthPrefix(text.size()) + text;
}

std::int32_t CountOr(std::optional<std::int32_t> stored, std::size_t records) {
    // A count that was set wins even when it is 0 or negative, which lets a header disagree with
    // the records that follow it.
    return stored ? *stored : static_cast<std::int32_t>(records);
}

}  // namespace

std::vector<std::uint16_t> DeviceImageBuilder::PositionIds(std::size_t count) {
    std::vector<std::uint16_t> ids(count);
    for (std::size_t i = 0; i < count; ++i) ids[i] = static_cast<std::uint16_t>(i);
    return ids;
}

std::string DeviceImageBuilder::Record(const std::string& name, std::uint16_t family) {
    const std::string builtIn = BuildPartRecord(1);
    // The built-in record opens with a one-byte name length; skipping it and the name leaves the
    // body. The cast keeps a length above 127 from turning negative where char is signed.
    std::string body = builtIn.substr(1 + static_cast<std::uint8_t>(builtIn[0]));
    body.replace(0, 2, LittleEndian16(family));
    // The device id depends only on the length of the name: ten characters give 0x3000 + 70, or
    // 0x3046, and names of equal length share an id.
    body.replace(2, 2, LittleEndian16(static_cast<std::uint16_t>(0x3000 + name.size() * 7)));
    return StringField(name) + body;
}

std::string DeviceImageBuilder::PartRecord(std::size_t index) const {
    std::string record =
        Record(partNames[index], index < partFamilies.size() ? partFamilies[index] : DefaultFamily);
    if (partNames[index] != "PIC16F1933") return record;
    // The body is the last 202 bytes, so counting back from the end skips the name and its prefix,
    // whatever their length.
    const std::size_t body = record.size() - 202;
    for (const auto& [offset, number] : anchorNumbers) {
        // Two bytes replace two, so the record keeps its size and later offsets stay right, as
        // long as an offset is at most 200.
        record.replace(body + offset, 2, LittleEndian16(number));
    }
    return record;
}

std::int32_t DeviceImageBuilder::StoredPartsCount() const {
    return CountOr(partsCount, partNames.size());
}

std::string DeviceImageBuilder::Header() const {
    return LittleEndian32(major) + LittleEndian32(minor) + LittleEndian32(revision) +
           StringField(notes) + LittleEndian32(CountOr(familiesCount, familyIds.size())) +
           LittleEndian32(StoredPartsCount()) +
           LittleEndian32(CountOr(scriptsCount, scriptComments.size())) +
           static_cast<char>(layoutLevel) + std::string(7, '\0');
}

std::string DeviceImageBuilder::Families() const {
    std::string families;
    for (std::size_t i = 0; i < familyIds.size(); ++i) {
        const std::uint16_t id = familyIds[i];
        const std::string name =
            i < familyNames.size() ? familyNames[i] : "Family " + std::to_string(id);
        // With the default ids the last family stores 14, then 14 % 3 = 2, then 140, ahead of its
        // name and 38 filler bytes.
        families += LittleEndian16(id) + LittleEndian16(id % 3) + LittleEndian16(id * 10) +
                    StringField(name) + std::string(38, '\x11');
    }
    return families;
}

std::string DeviceImageBuilder::Scripts() const {
    std::string scripts;
    for (std::size_t i = 0; i < scriptComments.size(); ++i) {
        // Scripts are numbered from 1, so the default list covers 1 to 261.
        const auto number = static_cast<std::uint16_t>(i + 1);
        scripts += LittleEndian16(number) + StringField("Script " + std::to_string(number)) +
                   LittleEndian16(1) + std::string(4, '\0');
        // The word count cycles through 1 to 4 so that script lengths differ: script 1 has two
        // words, script 3 has four and script 4 has one.
        const auto words = static_cast<std::uint16_t>(number % 4 + 1);
        scripts += LittleEndian16(words);
        for (std::uint16_t word = 0; word < words; ++word)
            scripts += LittleEndian16(static_cast<std::uint16_t>(number * 0x100 + word));
        scripts += StringField(scriptComments[i]);
    }
    return scripts;
}

std::string DeviceImageBuilder::Build() const {
    // The order is fixed, since the records follow one another with no offsets stored: header,
    // families, parts, scripts, then the trailer.
    std::string image = Header() + Families();
    for (std::size_t i = 0; i < partNames.size(); ++i) image += PartRecord(i);
    return image + Scripts() + trailer;
}

}  // namespace pk2::test
