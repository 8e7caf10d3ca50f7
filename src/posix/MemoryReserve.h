#pragma once
// What the end of a run needs once memory has run out, set aside at start-up.
// The first allocation that fails gives the reserve back before it fails (as
// std::bad_alloc), so that the end that follows, the report, the screen and
// the closing of the page, finds the memory it needs.
#include <cstddef>

namespace velmor {

inline constexpr std::size_t kMemoryReserve = 64 * 1024;

// Sets the reserve aside and installs the new-handler that gives it back. False
// when the reserve itself cannot be had (memory is short already at start-up).
bool reserveMemoryForTheEnd(std::size_t bytes = kMemoryReserve);
// Whether the reserve is still set aside: no allocation has failed since
// reserveMemoryForTheEnd.
bool memoryReserveHeld();

}  // namespace velmor
