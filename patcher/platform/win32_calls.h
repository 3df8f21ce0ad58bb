// The Win32 calls of the file layer, each made through one table, as SQLite's
// os_win.c makes its calls through aSyscall[]: a test in the same process
// points an entry elsewhere to make that call fail with any code, or return
// any value, on demand, which no real disk does. The table is the one global
// state of the file layer, kept for its tests; only file_system_win32.cpp and
// those tests include this header. A call through it is one indirect call, as
// a call through the import table of kernel32 already is.
#pragma once

#include "windows_api.h"

namespace pk2 {

struct Win32Calls {
    decltype(&::CloseHandle) CloseHandle;
    decltype(&::CopyFileW) CopyFileW;
    decltype(&::CreateDirectoryW) CreateDirectoryW;
    decltype(&::CreateFileW) CreateFileW;
    decltype(&::DeleteFileW) DeleteFileW;
    decltype(&::FindClose) FindClose;
    decltype(&::FindFirstFileW) FindFirstFileW;
    decltype(&::FlushFileBuffers) FlushFileBuffers;
    decltype(&::FormatMessageW) FormatMessageW;
    decltype(&::GetCurrentDirectoryW) GetCurrentDirectoryW;
    decltype(&::GetDiskFreeSpaceExW) GetDiskFreeSpaceExW;
    decltype(&::GetEnvironmentVariableW) GetEnvironmentVariableW;
    decltype(&::GetFileAttributesW) GetFileAttributesW;
    decltype(&::GetFileInformationByHandle) GetFileInformationByHandle;
    decltype(&::GetFileSizeEx) GetFileSizeEx;
    // Fails with ERROR_PROC_NOT_FOUND where the system lacks it (Windows XP).
    DWORD(WINAPI* GetFinalPathNameByHandleW)(HANDLE, LPWSTR, DWORD, DWORD);
    decltype(&::GetFullPathNameW) GetFullPathNameW;
    decltype(&::GetNamedSecurityInfoW) GetNamedSecurityInfoW;
    decltype(&::GetSecurityDescriptorControl) GetSecurityDescriptorControl;
    decltype(&::LocalFree) LocalFree;
    decltype(&::MoveFileExW) MoveFileExW;
    decltype(&::ReadFile) ReadFile;
    decltype(&::RemoveDirectoryW) RemoveDirectoryW;
    decltype(&::SetFileAttributesW) SetFileAttributesW;
    decltype(&::SetNamedSecurityInfoW) SetNamedSecurityInfoW;
    decltype(&::Sleep) Sleep;
    decltype(&::WriteFile) WriteFile;
};

// The calls the file layer makes; the system's own unless a test has
// replaced one.
extern Win32Calls win32Calls;

}  // namespace pk2
