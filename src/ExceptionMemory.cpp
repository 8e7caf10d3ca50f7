// The memory of thrown exceptions, for the program alone (it replaces the C++
// runtime's own allocator of them, which sets aside an emergency pool of about
// 72 KB at start-up whether or not anything is ever thrown). An exception is
// allocated with malloc; when memory has run out, from one of a few small
// blocks kept here, so that the Out of memory condition, and a failure raised
// while memory is short, can always be thrown.
//
// The runtime keeps its own record of an exception just below the object
// (its header, 128 bytes on x86-64) and expects it zeroed: the block gives
// kHeader bytes to that record, more than it needs on any target.
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::size_t kHeader = 256;
constexpr std::size_t kSpareObject = 256;  // RunEnding and std::bad_alloc are far smaller
constexpr int kSpareBlocks = 4;            // at most this many in flight at once

alignas(16) unsigned char gSpare[kSpareBlocks][kHeader + kSpareObject];
bool gSpareInUse[kSpareBlocks];

unsigned char* spareBlock(std::size_t size) {
    if (size > kSpareObject) return nullptr;
    for (int i = 0; i < kSpareBlocks; ++i) {
        if (!gSpareInUse[i]) {
            gSpareInUse[i] = true;
            return gSpare[i];
        }
    }
    return nullptr;
}

}  // namespace

extern "C" {

void* __cxa_allocate_exception(std::size_t size) noexcept {
    auto* block = static_cast<unsigned char*>(std::malloc(kHeader + size));
    if (block == nullptr) block = spareBlock(size);
    // Nothing left to throw with: the end the runtime would choose as well.
    if (block == nullptr) std::abort();
    std::memset(block, 0, kHeader);
    return block + kHeader;
}

void __cxa_free_exception(void* object) noexcept {
    unsigned char* block = static_cast<unsigned char*>(object) - kHeader;
    for (int i = 0; i < kSpareBlocks; ++i) {
        if (block == gSpare[i]) {
            gSpareInUse[i] = false;
            return;
        }
    }
    std::free(block);
}

// A dependent exception (std::rethrow_exception) is a record of the runtime's
// own, smaller than kHeader; the program makes none, but the runtime's entry
// points must exist together.
void* __cxa_allocate_dependent_exception() noexcept {
    void* record = std::calloc(1, kHeader);
    if (record == nullptr) record = spareBlock(0);
    if (record == nullptr) std::abort();
    std::memset(record, 0, kHeader);
    return record;
}

void __cxa_free_dependent_exception(void* record) noexcept {
    __cxa_free_exception(static_cast<unsigned char*>(record) + kHeader);
}

}  // extern "C"
