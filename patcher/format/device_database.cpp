// One pass over the device database with one cursor. Nothing is copied but a
// few header bytes across the seams of a patched image: the walk keeps offsets
// and hands out views into the image.
#include "device_database.h"

#include <algorithm>
#include <utility>

namespace pk2 {
namespace {

// Walks a device database image front to back: header, families, parts, scripts, and whatever
// follows as the trailer. One Walker carries the cursor and the result through the readers, and a
// reader that returns false has already set the outcome, so WalkDeviceDatabase can chain them with
// &&. The order is fixed: each section starts where the one before it ended, and the parts check
// needs the families count from the header.
constexpr std::uint64_t ReservedHeaderBytes = 7;
constexpr std::uint64_t FamilyTailBytes = 38;
constexpr std::uint64_t ScriptReservedBytes = 4;

// The visitor is held by reference, so a Walker must not outlive the one its caller passed in.
struct Walker {
    ByteCursor cursor;
    DeviceDatabase database;
    const PartVisitor& visit;
};

// The result is false in every case, which lets a reader record the damage and stop the walk in a
// single return statement.
bool Damaged(Walker& walker, Damage damage, std::uint64_t offset) {
    walker.database.outcome = WalkOutcome::Damaged;
    walker.database.damage = std::move(damage);
    walker.database.damageOffset = offset;
    return false;
}

bool HeaderCutShort(Walker& walker, Damage::Field field, std::uint64_t offset) {
    return Damaged(walker, {.kind = Damage::Kind::HeaderCutShort, .field = field}, offset);
}

// The signed cast turns a stored 0xFFFFFFFF into -1, which CountsAreNatural reports later; here
// only a number that is cut short fails.
bool ReadCount(Walker& walker, Damage::Field field, std::int32_t& count) {
    const std::uint64_t at = walker.cursor.offset();
    std::uint32_t stored = 0;
    if (!walker.cursor.Number(stored)) return HeaderCutShort(walker, field, at);
    count = static_cast<std::int32_t>(stored);
    return true;
}

// The counts follow one another from the families count at offset at.
bool CountsAreNatural(Walker& walker, std::uint64_t at) {
    const DeviceDatabase& database = walker.database;
    const std::pair<Damage::Field, std::int32_t> counts[] = {
        {Damage::Field::FamiliesCount, database.familiesCount},
        {Damage::Field::PartsCount, database.partsCount},
        {Damage::Field::ScriptsCount, database.scriptsCount}};
    for (const auto& [field, count] : counts) {
        if (count < 0) {
            return Damaged(
                walker, {.kind = Damage::Kind::NegativeCount, .field = field, .number = count}, at);
        }
        // Moves to the next count, so damage points at the right one: with the families count at
        // 40, parts is at 44 and scripts at 48.
        at += sizeof(std::uint32_t);
    }
    return true;
}

bool ReadHeader(Walker& walker) {
    ByteCursor& cursor = walker.cursor;
    DeviceDatabase& database = walker.database;
    std::string_view notes;
    // The version is only skipped, as WalkDeviceDatabase decodes it before the walk starts.
    if (!cursor.Skip(VersionBytes)) return HeaderCutShort(walker, Damage::Field::Notes, 0);
    if (!cursor.String(notes)) {
        return Damaged(walker, {.kind = Damage::Kind::NotesUnreadable, .fault = cursor.fault()},
                       VersionBytes);
    }
    const std::uint64_t countsAt = cursor.offset();
    if (!ReadCount(walker, Damage::Field::FamiliesCount, database.familiesCount)) return false;
    // Noted before the read, while the cursor still stands on the parts count.
    database.partsCountOffset = cursor.offset();
    if (!ReadCount(walker, Damage::Field::PartsCount, database.partsCount) ||
        !ReadCount(walker, Damage::Field::ScriptsCount, database.scriptsCount)) {
        return false;
    }
    const std::uint64_t levelAt = cursor.offset();
    if (!cursor.Number(database.layoutLevel) || !cursor.Skip(ReservedHeaderBytes)) {
        return HeaderCutShort(walker, Damage::Field::LayoutLevel, levelAt);
    }
    // The header is whole, and read, even where a count in it is wrong.
    database.header = {0, cursor.offset()};
    // Negative counts are tested before the layout level, so a file with both problems is reported
    // as damaged and not as another layout.
    if (!CountsAreNatural(walker, countsAt)) return false;
    // Another layout stops the walk without any damage recorded: the header fields are filled in,
    // but no section is read.
    if (database.layoutLevel != PartLayoutLevel) database.outcome = WalkOutcome::OtherLayout;
    return database.layoutLevel == PartLayoutLevel;
}

// Reads count records of one section, each with readRecord, which returns
// what is wrong with its record (kind None when nothing is); notes where the
// section lies.
template <typename ReadRecord>
bool ReadSection(Walker& walker, Damage::Section section, std::int32_t count, ImageSpan& span,
                 ReadRecord readRecord) {
    // A count of 0 leaves begin equal to end. When a record is damaged, end is not set, so the
    // span is complete only after success.
    span.begin = walker.cursor.offset();
    for (std::int32_t i = 0; i < count; ++i) {
        const std::uint64_t at = walker.cursor.offset();
        // The reader says only what is wrong; the section, the zero-based index and the count are
        // added here, and the offset is that of the record's first byte, not of the byte that
        // failed.
        if (Damage wrong = readRecord(); wrong.kind != Damage::Kind::None) {
            wrong.section = section;
            wrong.index = i;
            wrong.count = count;
            return Damaged(walker, std::move(wrong), at);
        }
    }
    span.end = walker.cursor.offset();
    return true;
}

// A record the cursor could not read to its end.
Damage Unreadable(const ByteCursor& cursor) {
    return {.kind = Damage::Kind::RecordUnreadable, .fault = cursor.fault()};
}

bool ReadFamilies(Walker& walker) {
    ByteCursor& cursor = walker.cursor;
    DeviceDatabase& database = walker.database;
    return ReadSection(walker, Damage::Section::Families, database.familiesCount, database.families,
                       [&] {
                           // The id, type and search priority: parts name a family by position.
                           constexpr std::uint64_t NumberBytes = 6;
                           // The name is not kept, but it has to be read because its length
                           // decides where the tail begins.
                           std::string_view name;
                           if (!cursor.Skip(NumberBytes) || !cursor.String(name) ||
                               !cursor.Skip(FamilyTailBytes)) {
                               return Unreadable(cursor);
                           }
                           return Damage{};
                       });
}

bool ReadParts(Walker& walker) {
    ByteCursor& cursor = walker.cursor;
    DeviceDatabase& database = walker.database;
    return ReadSection(walker, Damage::Section::Parts, database.partsCount, database.parts, [&] {
        PartEntry part;
        if (!ReadPartRecord(cursor, part)) return Unreadable(cursor);
        // Families are numbered from 0, so with 3 families the numbers 0 to 2 pass and 3 is
        // damage.
        if (part.family >= database.familiesCount) {
            return Damage{.kind = Damage::Kind::UnknownFamily,
                          .number = part.family,
                          .families = database.familiesCount,
                          .partName = std::string(part.name)};
        }
        // The visitor sees a part as soon as its family is known to exist, before later records
        // are checked. It may therefore have been given parts of an image that turns out damaged,
        // and must wait for the outcome before relying on them. An empty visitor is allowed.
        if (walker.visit) walker.visit(part);
        return Damage{};
    });
}

bool ReadScripts(Walker& walker) {
    ByteCursor& cursor = walker.cursor;
    DeviceDatabase& database = walker.database;
    return ReadSection(
        walker, Damage::Section::Scripts, database.scriptsCount, database.scripts, [&] {
            // The value in words counts 16-bit units, so twice as many bytes are skipped: 300
            // words are 600 bytes.
            std::uint16_t number = 0, version = 0, words = 0;
            std::string_view name, comment;
            if (!cursor.Number(number) || !cursor.String(name) || !cursor.Number(version) ||
                !cursor.Skip(ScriptReservedBytes) || !cursor.Number(words) ||
                !cursor.Skip(2 * std::uint64_t{words}) || !cursor.String(comment)) {
                return Unreadable(cursor);
            }
            return Damage{};
        });
}

}  // namespace

// Low byte first: the bytes 34 12 (hex) give 0x1234. The casts to unsigned keep a byte above 0x7F
// from spreading its sign into the high half. Nothing checks the range, so body must hold at least
// offset + 2 bytes.
std::uint16_t BodyNumber(std::string_view body, std::uint64_t offset) {
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(body[offset]) |
                                      static_cast<std::uint8_t>(body[offset + 1]) << 8);
}

// The record view runs from the start of the name string through the fixed-size body. After a
// false return, part may be partly filled and must not be used.
bool ReadPartRecord(ByteCursor& cursor, PartEntry& part) {
    part.offset = cursor.offset();
    if (!cursor.String(part.name) || !cursor.Take(PartBodyBytes, part.body)) return false;
    part.family = BodyNumber(part.body, FamilyNumberOffset);
    part.record = cursor.Since(part.offset);
    return true;
}

DeviceDatabase WalkDeviceDatabase(const ByteRope& image, const PartVisitor& visit) {
    Walker walker{ByteCursor(image), {}, visit};
    // The min keeps the request inside an image shorter than the version; ReadVersion takes the
    // absent bytes as 0.
    walker.database.version = ReadVersion(image.Bytes(0, std::min(image.size(), VersionBytes)));
    if (ReadHeader(walker) && ReadFamilies(walker) && ReadParts(walker) && ReadScripts(walker)) {
        walker.database.outcome = WalkOutcome::Sound;
        // Bytes left after the scripts are not damage; their range is only noted, and is empty
        // when the scripts end the image.
        walker.database.trailer = {walker.cursor.offset(), image.size()};
    }
    // A member of a local is not moved from implicitly, so without std::move the whole result
    // would be copied.
    return std::move(walker.database);
}

}  // namespace pk2
