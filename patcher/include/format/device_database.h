// The device database as the programmer software reads it, record by record:
// the header, the families, the part records and the scripts, walked once
// from the first byte to the last over the image already in memory.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "byte_cursor.h"
#include "device_version.h"
#include "patch_description.h"

namespace pk2 {

// The programmer software finds a part's family and scripts by position, not
// by their id fields: family number f is the family record at 0-based position
// f, script number n the n-th script record, and 0 names no script. These are
// the body offsets of those numbers in a level-6 part record.
inline constexpr std::uint64_t FamilyNumberOffset = 0;
inline constexpr std::array<std::uint64_t, 42> ScriptNumberOffsets = {
    83,  85,  88,  92,  94,  98,  100, 102, 104, 106, 108, 117, 119, 123,
    125, 127, 129, 131, 133, 141, 151, 153, 155, 157, 159, 161, 165, 170,
    172, 174, 176, 178, 180, 182, 184, 186, 188, 192, 194, 196, 198, 200};

// The 16-bit number at offset of a part record's body.
std::uint16_t BodyNumber(std::string_view body, std::uint64_t offset);

// One part record as the walk meets it, as views into the image.
struct PartEntry {
    std::string_view name;
    std::uint16_t family = 0;  // the position of its family record
    std::uint64_t offset = 0;  // of the record's first byte
    std::string_view record;   // the whole record
    std::string_view body;     // the record after its name
};

enum class WalkOutcome {
    Sound,        // every record read; bytes after the last script are kept as they are
    OtherLayout,  // part records of another layout level: the walk stops after the header
    Damaged,      // damage says what is wrong, damageOffset where
};

// What the walk found wrong where it stopped in a damaged image; the runs
// put it into words.
struct Damage {
    enum class Kind {
        None,
        HeaderCutShort,    // the header ends before field
        NotesUnreadable,   // the notes field cannot be read, as fault says
        NegativeCount,     // the count in field is number
        RecordUnreadable,  // record index of count in section cannot be read, as fault says
        UnknownFamily,     // part index of count, partName, names family number of families
    };
    enum class Field { Notes, FamiliesCount, PartsCount, ScriptsCount, LayoutLevel };
    enum class Section { Families, Parts, Scripts };

    Kind kind = Kind::None;
    Field field = Field::Notes;
    Section section = Section::Families;
    CursorFault fault = CursorFault::None;
    std::int32_t index = 0;  // from 0
    std::int32_t count = 0;
    std::int64_t number = 0;
    std::int32_t families = 0;
    std::string partName{};  // as the record holds it
};

// Bytes [begin, end) of the image.
struct ImageSpan {
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
};

struct DeviceDatabase {
    // Read from whatever the file holds, even where the walk stops at once.
    DeviceFileVersion version;
    WalkOutcome outcome = WalkOutcome::Damaged;
    Damage damage;
    std::uint64_t damageOffset = 0;
    std::int32_t familiesCount = 0;
    std::int32_t partsCount = 0;
    std::int32_t scriptsCount = 0;
    std::uint8_t layoutLevel = 0;
    std::uint64_t partsCountOffset = 0;
    // The programmer software's reader stops after the last script, so what
    // follows it is no damage: trailer holds it, to be kept as it is.
    ImageSpan header, families, parts, scripts, trailer;
};

using PartVisitor = std::function<void(const PartEntry&)>;

// Walks the whole image, stopping at the first thing that is wrong. visit
// sees each part record in file order as it is read.
DeviceDatabase WalkDeviceDatabase(const ByteRope& image, const PartVisitor& visit = {});

// Reads one level-6 part record at the cursor.
bool ReadPartRecord(ByteCursor& cursor, PartEntry& part);

}  // namespace pk2
