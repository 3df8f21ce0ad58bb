// Puts the patched image together from pieces of the old one and walks it as
// the programmer software will, to compare it record by record with the old.
#include "patched_image.h"

namespace pk2 {
namespace {

// Builds a patched image as a rope of views into the old image and three short new strings, then
// checks a rope by walking it afresh. PatchedImage fixes the pieces and Rope joins them.
// PatchedImageDefect feeds each part record of the new walk to a RecordMatch, then compares what
// lies outside the records. Building and checking must be given the same split and records, and
// both rely on offsets from a completed walk of the old image.
constexpr std::uint64_t RevisionOffset = 8;
constexpr std::uint32_t AddedParts = PartRecordCount;

// Each cast keeps the low eight bits, so 300 (0x12C) becomes the bytes 2C 01 00 00; the zeros
// count towards the length of four.
std::string LittleEndian(std::uint32_t value) {
    return {static_cast<char>(value), static_cast<char>(value >> 8), static_cast<char>(value >> 16),
            static_cast<char>(value >> 24)};
}

// A plain string_view passed as image becomes a temporary one-piece rope. The result then points
// into the image, not into the rope's scratch, so it outlives the temporary.
std::string_view SpanOf(const ByteRope& image, ImageSpan span) {
    return image.Bytes(span.begin, span.end - span.begin);
}

// Follows the new image's part records in order against what each must be:
// the old records, with the built-in ones in their order at the split.
class RecordMatch {
public:
    RecordMatch(std::string_view image, const DeviceDatabase& walked, std::uint64_t split,
                const BuiltInRecords& records)
        : old_(image), next_(split), records_(records) {
        old_.Skip(walked.parts.begin);
    }

    // Merges two sequences: built-in records are due at next_, and all others must equal the next
    // unread old record. Only the first defect is kept. With the split at 1000 and a first
    // built-in record of 213 bytes, the second is due at 1213.
    void Check(const PartEntry& part) {
        if (defect.kind != ImageDefect::Kind::None) return;
        // Testing for >= also catches a walk that steps over next_ without a record starting
        // there.
        if (builtIn < records_.size() && part.offset >= next_) {
            if (part.offset != next_ || part.record != records_[builtIn]) {
                defect.kind = ImageDefect::Kind::NewRecordMisplaced;
                defect.partName = BuiltInPartRecords[builtIn].partName;
            }
            next_ += records_[builtIn++].size();
            return;
        }
        PartEntry was;
        // The old cursor stands still while built-in records pass, so the anchor's old record is
        // compared right after the last of them.
        if (!ReadPartRecord(old_, was) || was.record != part.record) {
            defect.kind = ImageDefect::Kind::OldRecordChanged;
            defect.offset = part.offset;
            defect.partName = part.name;
        }
    }

    ImageDefect defect;
    std::size_t builtIn = 0;

private:
    ByteCursor old_;
    std::uint64_t next_;
    const BuiltInRecords& records_;
};

// Only the revision and the parts count may differ in the header.
bool HeaderMatches(std::string_view image, const DeviceDatabase& walked, const ByteRope& patched,
                   const DeviceDatabase& rewalked) {
    // The old offsets serve for both images, so the count's place and the header's end must agree
    // first.
    const std::uint64_t count = walked.partsCountOffset;
    const auto same = [&](std::uint64_t from, std::uint64_t to) {
        return image.substr(from, to - from) == patched.Bytes(from, to - from);
    };
    return rewalked.partsCountOffset == count && rewalked.header.end == walked.header.end &&
           same(0, RevisionOffset) &&
           patched.Bytes(RevisionOffset, 4) == LittleEndian(PatchedRevision) &&
           same(RevisionOffset + 4, count) && same(count + 4, walked.header.end);
}

// What a sound walk of the new image shows that differs from the old one.
ImageDefect SectionDefect(std::string_view image, const DeviceDatabase& walked,
                          const ByteRope& patched, const DeviceDatabase& rewalked) {
    using Kind = ImageDefect::Kind;
    // The sum is taken in 64 bits so that a count near the 32-bit limit cannot overflow.
    const std::int64_t expected = std::int64_t{walked.partsCount} + AddedParts;
    if (rewalked.partsCount != expected) {
        return {.kind = Kind::PartsCount, .number = rewalked.partsCount, .expected = expected};
    }
    if (!HeaderMatches(image, walked, patched, rewalked)) return {.kind = Kind::Header};
    if (SpanOf(image, walked.families) != SpanOf(patched, rewalked.families)) {
        return {.kind = Kind::Families};
    }
    if (SpanOf(image, walked.scripts) != SpanOf(patched, rewalked.scripts)) {
        return {.kind = Kind::Scripts};
    }
    if (SpanOf(image, walked.trailer) != SpanOf(patched, rewalked.trailer)) {
        return {.kind = Kind::Trailer};
    }
    return {};
}

}  // namespace

BuiltInRecords DecodeBuiltInRecords() {
    BuiltInRecords records;
    for (int index = 1; index <= PartRecordCount; ++index)
        records[index - 1] = BuildPartRecord(index);
    return records;
}

ByteRope PatchedPieces::Rope() const {
    // Seven pieces, within ByteRope::MaxPieces. The lengths are unsigned differences, so
    // countOffset must be at least 12 and split at least countOffset + 4.
    ByteRope rope(image.substr(0, RevisionOffset));
    rope.Append(revision);
    rope.Append(image.substr(RevisionOffset + 4, countOffset - (RevisionOffset + 4)));
    rope.Append(count);
    rope.Append(image.substr(countOffset + 4, split - (countOffset + 4)));
    rope.Append(records);
    rope.Append(image.substr(split));
    return rope;
}

PatchedPieces PatchedImage(std::string_view image, const DeviceDatabase& walked,
                           std::uint64_t split, const BuiltInRecords& records) {
    PatchedPieces patched{image,
                          walked.partsCountOffset,
                          split,
                          LittleEndian(PatchedRevision),
                          LittleEndian(static_cast<std::uint32_t>(walked.partsCount) + AddedParts),
                          {}};
    for (const PartRecord& record : records) patched.records += record;
    return patched;
}

ImageDefect PatchedImageDefect(std::string_view image, const DeviceDatabase& walked,
                               std::uint64_t split, const ByteRope& patched,
                               const BuiltInRecords& records) {
    using Kind = ImageDefect::Kind;
    RecordMatch match(image, walked, split, records);
    const DeviceDatabase rewalked =
        WalkDeviceDatabase(patched, [&](const PartEntry& part) { match.Check(part); });
    if (rewalked.outcome == WalkOutcome::OtherLayout) {
        return {.kind = Kind::OtherLayout, .number = rewalked.layoutLevel};
    }
    if (rewalked.outcome == WalkOutcome::Damaged) {
        return {.kind = Kind::Damaged, .damage = rewalked.damage, .offset = rewalked.damageOffset};
    }
    // Sections come before the record defect, so a wrong parts count is reported rather than the
    // record mismatches it may cause.
    if (ImageDefect defect = SectionDefect(image, walked, patched, rewalked);
        defect.kind != Kind::None) {
        return defect;
    }
    if (match.defect.kind != Kind::None) return match.defect;
    if (match.builtIn != records.size()) return {.kind = Kind::NewRecordsMissing};
    return {};
}

}  // namespace pk2
