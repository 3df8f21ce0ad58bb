// Lets the Windows programs start on Windows XP, which lacks GetTickCount64:
// the C++ runtime's thread library imports it, and a program that imports a
// function its system lacks does not start at all. This definition of the
// import's slot stands in for the import; it calls the system's own function
// where there is one. Linked into each program as an object, so that the
// linker has it before it looks at the system's import library.
#include "windows_api.h"

namespace {

ULONGLONG WINAPI TickCount64() {
    using Function = ULONGLONG(WINAPI*)();
    const auto system = OptionalKernel32Function<Function>("GetTickCount64");
    // GetTickCount wraps after 49 days, which the library's short waits survive.
    return system ? system() : GetTickCount();
}

}  // namespace

#if defined(__i386__)
extern "C" ULONGLONG(WINAPI* const TickCount64Import)() __asm__("__imp__GetTickCount64@0");
#else
extern "C" ULONGLONG(WINAPI* const TickCount64Import)() __asm__("__imp_GetTickCount64");
#endif
extern "C" ULONGLONG(WINAPI* const TickCount64Import)() = TickCount64;
