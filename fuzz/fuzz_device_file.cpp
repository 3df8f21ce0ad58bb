// Fuzzes the header decoding and the whole patch of a device image: every run
// must either refuse the image and leave it alone, or write exactly the
// image with the four records in front of the anchor record that the walk
// of the image found.
#include <cstdint>
#include <cstdlib>

#include "device_database.h"
#include "memory_file_system.h"
#include "patch_description.h"
#include "patch_places.h"
#include "patch_run.h"

namespace {

void Require(bool condition) {
    if (!condition) std::abort();
}

std::string BuiltInRecords() {
    std::string records;
    for (int index = 1; index <= 4; ++index) records += pk2::BuildPartRecord(index);
    return records;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string image(reinterpret_cast<const char*>(data), size);
    const std::string readme = "a\r\nb\r\nversion 0\r\nPIC16F1933\r\n";
    pk2::fuzz::MemoryFileSystem files;
    files.files["d/PK2DeviceFile.dat"] = image;
    files.files["d/PicKit 2 Readme.txt"] = readme;
    pk2::fuzz::SilentHost host;
    pk2::PatchRun(host, files, pk2::DeviceFolderFor("d/", files));
    Require(host.completed != host.stopped);

    const std::string& patched = files.files["d/PK2DeviceFile.dat"];
    if (host.stopped) {
        Require(patched == image && files.files["d/PicKit 2 Readme.txt"] == readme);
        return 0;
    }
    static const std::string records = BuiltInRecords();
    pk2::PatchPlaces places;
    pk2::WalkDeviceDatabase(image, pk2::NotePatchPlaces(places));
    const std::optional<std::uint64_t> anchor = places.anchorOffset;
    Require(anchor.has_value());
    const std::size_t split = *anchor;
    Require(image.compare(split, 11, "\x0APIC16F1933") == 0);
    Require(patched.size() == image.size() + records.size());
    Require(patched.compare(0, 8, image, 0, 8) == 0);
    Require(patched.compare(8, 4, std::string("\x01\x00\x00\x00", 4)) == 0);
    Require(patched.compare(split, records.size(), records) == 0);
    Require(patched.compare(split + records.size(), std::string::npos, image, split) == 0);
    Require(files.files["d/Saved/PK2DeviceFile.dat"] == image);
    return 0;
}
