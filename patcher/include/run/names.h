// The names of the files and the folder that the patch works on.
#pragma once

#include <string_view>

namespace pk2 {

inline constexpr std::string_view DeviceFileName = "PK2DeviceFile.dat";
inline constexpr std::string_view ReadmeFileName = "PicKit 2 Readme.txt";
inline constexpr std::string_view BackupFolderName = "Saved";

}  // namespace pk2
