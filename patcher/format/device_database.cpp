// One pass over the device database with one cursor. Nothing is copied but a
// few header bytes across the seams of a patched image: the walk keeps offsets
// and hands out views into the image.
#include "device_database.h"

#include <algorithm>
#include <utility>

#include "printable_text.h"

namespace pk2 {
namespace {

constexpr std::uint64_t ReservedHeaderBytes = 7;
constexpr std::uint64_t FamilyTailBytes = 38;
constexpr std::uint64_t ScriptReservedBytes = 4;

struct Walker {
    ByteCursor cursor;
    DeviceDatabase database;
    const PartVisitor& visit;
};

bool Damaged(Walker& walker, std::string what, std::uint64_t offset) {
    walker.database.outcome = WalkOutcome::Damaged;
    walker.database.damage = std::move(what);
    walker.database.damageOffset = offset;
    return false;
}

// Why the cursor stopped, as the end of a sentence.
std::string CutShort(const ByteCursor& cursor) {
    return cursor.fault() == CursorFault::LengthTooLong ? "has a length of more than five bytes"
                                                        : "runs past the end of the file";
}

std::string Nth(const char* kind, std::int32_t index, std::int32_t count) {
    return std::string(kind) + " " + std::to_string(index + 1) + " of " + std::to_string(count);
}

bool ReadCount(Walker& walker, const char* name, std::int32_t& count) {
    const std::uint64_t at = walker.cursor.offset();
    std::uint32_t stored = 0;
    if (!walker.cursor.Number(stored)) {
        return Damaged(walker, "the header ends before its " + std::string(name) + " count", at);
    }
    count = static_cast<std::int32_t>(stored);
    return true;
}

// The counts follow one another from the families count at offset at.
bool CountsAreNatural(Walker& walker, std::uint64_t at) {
    const DeviceDatabase& database = walker.database;
    const std::pair<const char*, std::int32_t> counts[] = {{"families", database.familiesCount},
                                                           {"parts", database.partsCount},
                                                           {"scripts", database.scriptsCount}};
    for (const auto& [name, count] : counts) {
        if (count < 0) {
            return Damaged(
                walker,
                "the " + std::string(name) + " count is negative (" + std::to_string(count) + ")",
                at);
        }
        at += sizeof(std::uint32_t);
    }
    return true;
}

bool ReadHeader(Walker& walker) {
    ByteCursor& cursor = walker.cursor;
    DeviceDatabase& database = walker.database;
    std::string_view notes;
    if (!cursor.Skip(VersionBytes)) {
        return Damaged(walker, "the header ends before its notes field", 0);
    }
    if (!cursor.String(notes)) {
        return Damaged(walker, "the notes field " + CutShort(cursor), VersionBytes);
    }
    const std::uint64_t countsAt = cursor.offset();
    if (!ReadCount(walker, "families", database.familiesCount)) return false;
    database.partsCountOffset = cursor.offset();
    if (!ReadCount(walker, "parts", database.partsCount) ||
        !ReadCount(walker, "scripts", database.scriptsCount)) {
        return false;
    }
    const std::uint64_t levelAt = cursor.offset();
    if (!cursor.Number(database.layoutLevel) || !cursor.Skip(ReservedHeaderBytes)) {
        return Damaged(walker, "the header ends before its layout level and reserved bytes",
                       levelAt);
    }
    // The header is whole, and read, even where a count in it is wrong.
    database.header = {0, cursor.offset()};
    if (!CountsAreNatural(walker, countsAt)) return false;
    if (database.layoutLevel != PartLayoutLevel) database.outcome = WalkOutcome::OtherLayout;
    return database.layoutLevel == PartLayoutLevel;
}

// Reads count records of one kind, each with readRecord, which returns what
// is wrong with its record or empty; notes where the section lies.
template <typename ReadRecord>
bool ReadSection(Walker& walker, const char* kind, std::int32_t count, ImageSpan& span,
                 ReadRecord readRecord) {
    span.begin = walker.cursor.offset();
    for (std::int32_t i = 0; i < count; ++i) {
        const std::uint64_t at = walker.cursor.offset();
        if (const std::string wrong = readRecord(); !wrong.empty()) {
            return Damaged(walker, Nth(kind, i, count) + " " + wrong, at);
        }
    }
    span.end = walker.cursor.offset();
    return true;
}

bool ReadFamilies(Walker& walker) {
    ByteCursor& cursor = walker.cursor;
    DeviceDatabase& database = walker.database;
    return ReadSection(walker, "family", database.familiesCount, database.families, [&] {
        // The id, type and search priority: parts name a family by position.
        constexpr std::uint64_t NumberBytes = 6;
        std::string_view name;
        if (!cursor.Skip(NumberBytes) || !cursor.String(name) || !cursor.Skip(FamilyTailBytes)) {
            return CutShort(cursor);
        }
        return std::string();
    });
}

bool ReadParts(Walker& walker) {
    ByteCursor& cursor = walker.cursor;
    DeviceDatabase& database = walker.database;
    return ReadSection(walker, "part", database.partsCount, database.parts, [&] {
        PartEntry part;
        if (!ReadPartRecord(cursor, part)) return CutShort(cursor);
        if (part.family >= database.familiesCount) {
            // Appended piece by piece: GCC 12 warns falsely of an overlap for
            // "(" + a temporary string in an optimised build.
            std::string wrong = "(";
            wrong.append(Printable(part.name)).append(") names family ");
            return wrong + std::to_string(part.family) + ", but only " +
                   std::to_string(database.familiesCount) + " families are listed";
        }
        if (walker.visit) walker.visit(part);
        return std::string();
    });
}

bool ReadScripts(Walker& walker) {
    ByteCursor& cursor = walker.cursor;
    DeviceDatabase& database = walker.database;
    return ReadSection(walker, "script", database.scriptsCount, database.scripts, [&] {
        std::uint16_t number = 0, version = 0, words = 0;
        std::string_view name, comment;
        if (!cursor.Number(number) || !cursor.String(name) || !cursor.Number(version) ||
            !cursor.Skip(ScriptReservedBytes) || !cursor.Number(words) ||
            !cursor.Skip(2 * std::uint64_t{words}) || !cursor.String(comment)) {
            return CutShort(cursor);
        }
        return std::string();
    });
}

}  // namespace

std::uint16_t BodyNumber(std::string_view body, std::uint64_t offset) {
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(body[offset]) |
                                      static_cast<std::uint8_t>(body[offset + 1]) << 8);
}

bool ReadPartRecord(ByteCursor& cursor, PartEntry& part) {
    part.offset = cursor.offset();
    if (!cursor.String(part.name) || !cursor.Take(PartBodyBytes, part.body)) return false;
    part.family = BodyNumber(part.body, FamilyNumberOffset);
    part.record = cursor.Since(part.offset);
    return true;
}

DeviceDatabase WalkDeviceDatabase(const ByteRope& image, const PartVisitor& visit) {
    Walker walker{ByteCursor(image), {}, visit};
    walker.database.version = ReadVersion(image.Bytes(0, std::min(image.size(), VersionBytes)));
    if (ReadHeader(walker) && ReadFamilies(walker) && ReadParts(walker) && ReadScripts(walker)) {
        walker.database.outcome = WalkOutcome::Sound;
        walker.database.trailer = {walker.cursor.offset(), image.size()};
    }
    return std::move(walker.database);
}

}  // namespace pk2
