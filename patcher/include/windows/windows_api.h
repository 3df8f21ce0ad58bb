// <windows.h> for this project's Windows code, made to live beside the file layer,
// and the one way to a system function that older Windows versions lack.
// windows.h maps CopyFile to CopyFileA, which would rename FileSystem::CopyFile.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// The access lists of files; after windows.h, before CopyFile is undone.
#include <aclapi.h>

#undef CopyFile

// A kernel32 function that older Windows versions lack, looked up at run time
// so that the programs still start there; null where it is missing.
template <typename Function>
Function OptionalKernel32Function(const char* name) {
    const FARPROC found = GetProcAddress(GetModuleHandleW(L"kernel32.dll"), name);
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(found));
}
