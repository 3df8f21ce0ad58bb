// The names of the files and the folder that the patch works on.
#pragma once

#include <string_view>

namespace pk2 {

inline constexpr std::string_view DeviceFileName = "PK2DeviceFile.dat";
inline constexpr std::string_view ReadmeFileName = "PicKit 2 Readme.txt";
inline constexpr std::string_view BackupFolderName = "Saved";

// The part before whose record the new parts go, and after which the readme
// lists them.
inline constexpr std::string_view AnchorPart = "PIC16F1933";

}  // namespace pk2
