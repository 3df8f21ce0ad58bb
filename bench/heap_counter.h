// The heap bytes in use, counted by the global operator new/delete that
// heap_counter.cpp puts in place of the library's.
#pragma once

#include <cstddef>

namespace bench {

// Starts a new peak from the bytes in use now.
void ResetHeapPeak();
// The highest count of bytes in use since the reset, above the count then.
std::size_t HeapPeakSinceReset();

}  // namespace bench
