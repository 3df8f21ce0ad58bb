// <windows.h> for this project's Windows code, made to live beside the file layer.
// windows.h maps CopyFile to CopyFileA, which would rename FileSystem::CopyFile.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#undef CopyFile
