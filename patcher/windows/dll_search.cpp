// The DLL search order, restricted where the system allows it.
#include "dll_search.h"

#include "windows_api.h"

namespace pk2 {

void RestrictDllSearchToSystem32() {
    // Windows 7 without its 2011 update and earlier systems lack this call;
    // there at least the working folder leaves the search.
    using SetDirectories = BOOL(WINAPI*)(DWORD);
    const auto setDirectories =
        OptionalKernel32Function<SetDirectories>("SetDefaultDllDirectories");
    if (!setDirectories || !setDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32)) SetDllDirectoryW(L"");
}

}  // namespace pk2
