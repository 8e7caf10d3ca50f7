#pragma once
// The one loop that hands a block of bytes to a descriptor whole: the terminal,
// a redirected standard output, the page file. A write that finds no room waits
// in the run's waits (Waits::forOutput), where an ending signal, Ctrl+C typed at
// the terminal or the terminal going away ends it; the write is then abandoned
// and the rest of the block dropped.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>

namespace velmor {

class Waits;

struct Written {
    std::size_t count = 0;   // the bytes the descriptor took
    int error = 0;           // errno of the failure that stopped the loop, else 0
    bool abandoned = false;  // a wait was ended (or would have been needed): the rest was dropped
    bool complete(std::size_t asked) const { return count == asked; }
};

// Whether a write may wait for room.
enum class Waiting : std::uint8_t {
    allowed,
    // Only what the descriptor takes at once: a descriptor whose earlier write was
    // abandoned is not waited on again.
    none,
};

// The write call, so a test can count it or make it fail.
class WriteCalls {
public:
    virtual ~WriteCalls() = default;
    virtual ssize_t write(int fd, const void* bytes, std::size_t count);
    static WriteCalls& system();
};

// Writes until every byte is taken. A write cut short by a signal (EINTR) or
// taking part of the block is followed by the next; one that finds no room
// (EAGAIN) waits in `waits` (without waits: in a plain poll). Any other failure
// stops the loop with its errno; a write that takes nothing stops it with none.
Written writeAll(int fd, const void* bytes, std::size_t count, Waits* waits,
                 Waiting waiting = Waiting::allowed, WriteCalls& calls = WriteCalls::system());

}  // namespace velmor
