// Fuzzes the walk of the device database against a plain index-by-index
// reading of the same layout, and the patched image built from any walkable
// input against the check that the run applies before putting it in place.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "device_database.h"
#include "patch_places.h"
#include "patched_image.h"

namespace {

void Require(bool condition) {
    if (!condition) std::abort();
}

// The layout read the plain way: an index into the bytes and a bounds test
// before each field. Yields the record offset of each part and where the
// bytes after the last script begin.
class PlainReading {
public:
    explicit PlainReading(const std::string& bytes) : bytes_(bytes) {}

    pk2::WalkOutcome Read(std::vector<std::uint64_t>& parts) {
        return Walk(parts) ? pk2::WalkOutcome::Sound : outcome_;
    }

    std::uint64_t at() const { return at_; }

private:
    bool Walk(std::vector<std::uint64_t>& parts) {
        std::int64_t counts[3];
        if (!Skip(12) || !Text()) return false;
        for (std::int64_t& count : counts) {
            if (!Fits(4)) return false;
            count = static_cast<std::int32_t>(Field(4));
            if (count < 0) return false;
        }
        if (!Fits(8)) return false;
        if (Field(1) != 6) {
            outcome_ = pk2::WalkOutcome::OtherLayout;
            return false;
        }
        Skip(7);
        for (std::int64_t i = 0; i < counts[0]; ++i) {
            if (!Skip(6) || !Text() || !Skip(38)) return false;
        }
        // A part's family number is the position of its family record.
        for (std::int64_t i = 0; i < counts[1]; ++i) {
            parts.push_back(at_);
            if (!Text() || !Fits(202) || Field(2) >= static_cast<std::uint64_t>(counts[0]) ||
                !Skip(200)) {
                return false;
            }
        }
        for (std::int64_t i = 0; i < counts[2]; ++i) {
            if (!Skip(2) || !Text() || !Skip(6) || !Fits(2)) return false;
            if (!Skip(2 * Field(2)) || !Text()) return false;
        }
        return true;
    }

    bool Fits(std::uint64_t n) const { return n <= bytes_.size() - at_; }
    bool Skip(std::uint64_t n) {
        if (!Fits(n)) return false;
        at_ += n;
        return true;
    }
    std::uint64_t Field(int width) {
        std::uint64_t value = 0;
        for (int i = 0; i < width; ++i) {
            value |= std::uint64_t{static_cast<std::uint8_t>(bytes_[at_ + i])} << (8 * i);
        }
        at_ += width;
        return value;
    }
    bool Text() {
        std::uint64_t length = 0;
        for (int i = 0;; ++i) {
            if (i == 5 || !Fits(1)) return false;
            const std::uint64_t byte = Field(1);
            length |= (byte & 0x7F) << (7 * i);
            if ((byte & 0x80) == 0) break;
        }
        return Skip(length);
    }

    const std::string& bytes_;
    std::uint64_t at_ = 0;
    pk2::WalkOutcome outcome_ = pk2::WalkOutcome::Damaged;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string image(reinterpret_cast<const char*>(data), size);
    std::vector<std::uint64_t> offsets;
    pk2::PatchPlaces places;
    const pk2::PartVisitor notePlaces = pk2::NotePatchPlaces(places);
    const pk2::DeviceDatabase database =
        pk2::WalkDeviceDatabase(image, [&](const pk2::PartEntry& part) {
            Require(part.record.data() == image.data() + part.offset);
            Require(offsets.empty() || part.offset > offsets.back());
            offsets.push_back(part.offset);
            notePlaces(part);
        });
    std::vector<std::uint64_t> plainOffsets;
    PlainReading reading(image);
    const pk2::WalkOutcome plain = reading.Read(plainOffsets);
    Require(plain == database.outcome);
    Require(database.damageOffset <= image.size());
    if (plain != pk2::WalkOutcome::Sound) return 0;
    Require(offsets == plainOffsets);
    Require(database.scripts.end == reading.at());
    Require(database.trailer.begin == reading.at() && database.trailer.end == image.size());
    if (!places.anchorOffset) return 0;
    // Whatever the walk accepts, the patch built from it passes its own check.
    const pk2::BuiltInRecords records = pk2::DecodeBuiltInRecords();
    const pk2::PatchedPieces pieces =
        pk2::PatchedImage(image, database, *places.anchorOffset, records);
    const pk2::ByteRope patched = pieces.Rope();
    const bool newFamilyListed = database.familiesCount > 14;
    Require(
        (pk2::PatchedImageDefect(image, database, *places.anchorOffset, patched, records).kind ==
         pk2::ImageDefect::Kind::None) == newFamilyListed);
    return 0;
}
