#include "posix/MemoryReserve.h"

#include <cstdlib>
#include <new>

namespace velmor {
namespace {

void* gReserve = nullptr;

// Called by operator new when an allocation fails. The allocation still fails:
// memory has run out, and the run ends as Out of memory; what the reserve held
// is there for that end.
void onAllocationFailure() {
    if (gReserve != nullptr) {
        std::free(gReserve);
        gReserve = nullptr;
    }
    throw std::bad_alloc();
}

}  // namespace

bool reserveMemoryForTheEnd(std::size_t bytes) {
    if (gReserve == nullptr) gReserve = std::malloc(bytes);
    std::set_new_handler(onAllocationFailure);
    return gReserve != nullptr;
}

bool memoryReserveHeld() { return gReserve != nullptr; }

}  // namespace velmor
