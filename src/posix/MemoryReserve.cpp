#include "posix/MemoryReserve.h"

#include <cstdlib>
#include <new>

namespace velmor {
namespace {

void* gReserve = nullptr;
bool gGivenBack = false;

// Called by operator new when an allocation fails. The allocation still fails:
// memory has run out, and the run ends as Out of memory; what the reserve held
// is there for that end.
void onAllocationFailure() {
    if (gReserve != nullptr) {
        std::free(gReserve);
        gReserve = nullptr;
        gGivenBack = true;
    }
    throw std::bad_alloc();
}

}  // namespace

bool reserveMemoryForTheEnd(std::size_t bytes) {
    if (gReserve == nullptr) gReserve = std::malloc(bytes);
    gGivenBack = false;
    std::set_new_handler(onAllocationFailure);
    return gReserve != nullptr;
}

bool memoryReserveGivenBack() { return gGivenBack; }

void dropMemoryReserve() {
    std::set_new_handler(nullptr);
    std::free(gReserve);
    gReserve = nullptr;
    gGivenBack = false;
}

}  // namespace velmor
