#pragma once
// The one loop that hands a block of bytes to a descriptor whole: the terminal,
// a redirected standard output, the page file, and the crash path's restore.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace velmor {

struct Written {
    std::size_t count = 0;  // the bytes the descriptor took
    int error = 0;          // errno of the failure that stopped the loop, else 0
    bool complete(std::size_t asked) const { return count == asked; }
};

// Writes until every byte is taken. A write cut short by a signal (EINTR) or
// taking part of the block is followed by the next; a descriptor that someone
// else made non-blocking (EAGAIN) is waited for with poll, as a blocking write
// would wait. Any other failure stops the loop with its errno; a write that
// takes nothing stops it with none. Only async-signal-safe calls, so the crash
// path uses it too. `write` has the signature of ::write (tests count calls).
template <typename Write>
Written writeAllWith(Write&& write, int fd, const void* bytes, std::size_t count) {
    Written done;
    const char* at = static_cast<const char*>(bytes);
    while (done.count < count) {
        const ssize_t written = write(fd, at + done.count, count - done.count);
        if (written > 0) {
            done.count += static_cast<std::size_t>(written);
            continue;
        }
        if (written == 0) return done;
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            pollfd waiting{fd, POLLOUT, 0};
            if (::poll(&waiting, 1, -1) >= 0 || errno == EINTR) continue;
        }
        done.error = errno;
        return done;
    }
    return done;
}

inline Written writeAll(int fd, const void* bytes, std::size_t count) {
    return writeAllWith(
        [](int to, const void* from, std::size_t size) { return ::write(to, from, size); }, fd,
        bytes, count);
}

}  // namespace velmor
