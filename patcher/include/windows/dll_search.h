// The DLL search order of this project's Windows programs.
#pragma once

namespace pk2 {

// Makes the system look for DLLs loaded at run time in System32 only, never
// in the program's own folder (a Downloads folder, say) or the working
// folder. The first thing each program does, before any window or prompt
// makes the system load a DLL.
void RestrictDllSearchToSystem32();

}  // namespace pk2
