#pragma once
// The one loop that hands a block of bytes to a descriptor whole: the terminal,
// a redirected standard output, the page file, and the crash path's restore.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

#include "linux/Signals.h"

namespace velmor {

struct Written {
    std::size_t count = 0;     // the bytes the descriptor took
    int error = 0;             // errno of the failure that stopped the loop, else 0
    bool interrupted = false;  // an interruption ended a wait: the rest was dropped
    bool complete(std::size_t asked) const { return count == asked; }
};

// Where the loop runs: in the program's own flow, or inside a signal handler
// (the crash and stop paths). A handler must not open a wait window
// (WaitWindow), nor wait at all: a terminal that is not drained (output stopped
// by XOFF, a reader that stalls) would keep the process from dying or stopping.
// There the descriptor is non-blocking for the loop and takes only what it can
// take at once; its flags are put back after it.
enum class WriteContext : std::uint8_t { program, signalHandler };

// Makes a descriptor non-blocking for as long as it lives, then gives it back
// the flags it had. Only fcntl, so a signal handler may use it. fd -1 holds
// nothing; held() is false when the descriptor could not be made non-blocking.
class NonBlockingHold {
public:
    explicit NonBlockingHold(int fd) : fd_(fd) {
        if (fd_ < 0) return;
        flags_ = ::fcntl(fd_, F_GETFL);
        if (flags_ < 0) return;
        if ((flags_ & O_NONBLOCK) != 0) {
            held_ = true;
        } else if (::fcntl(fd_, F_SETFL, flags_ | O_NONBLOCK) == 0) {
            held_ = changed_ = true;
        }
    }
    ~NonBlockingHold() {
        if (!changed_) return;
        const int savedErrno = errno;
        ::fcntl(fd_, F_SETFL, flags_);
        errno = savedErrno;
    }
    NonBlockingHold(const NonBlockingHold&) = delete;
    NonBlockingHold& operator=(const NonBlockingHold&) = delete;
    bool held() const { return held_; }

private:
    int fd_;
    int flags_ = -1;
    bool held_ = false;
    bool changed_ = false;
};

// Writes until every byte is taken. A write cut short by a signal (EINTR) or
// taking part of the block is followed by the next; a descriptor that someone
// else made non-blocking (EAGAIN) is waited for with ppoll, as a blocking write
// would wait. A wait ends when an interrupting signal (SIGINT, SIGTERM, SIGHUP)
// arrives: from then on the descriptor takes only what it can take at once
// (WaitWindow), the rest is dropped and `interrupted` is set, so that nothing
// after an interruption can block on a reader that stalls. Any other failure
// stops the loop with its errno; a write that takes nothing stops it with none.
// Only async-signal-safe calls, so the crash path uses it too; there it never
// waits (WriteContext), and a descriptor that has no room stops it with EAGAIN.
// `write` has the signature of ::write (tests count calls).
template <typename Write>
Written writeAllWith(Write&& write, int fd, const void* bytes, std::size_t count,
                     WriteContext context = WriteContext::program) {
    Written done;
    const char* at = static_cast<const char*>(bytes);
    const bool inHandler = context == WriteContext::signalHandler;
    const NonBlockingHold hold(inHandler ? fd : -1);
    if (inHandler && !hold.held()) {
        // A write that may wait is no write for a handler.
        done.error = fd < 0 ? EBADF : errno;
        return done;
    }
    WaitWindow window(inHandler ? -1 : fd);
    bool dropping = interruptSignal() != 0;
    if (dropping) window.takeOnlyWhatIsReady();
    while (done.count < count) {
        const ssize_t written = write(fd, at + done.count, count - done.count);
        if (written > 0) {
            done.count += static_cast<std::size_t>(written);
            continue;
        }
        if (written == 0) return done;
        const int error = errno;
        if (inHandler && error == EINTR) continue;
        if (inHandler || (error != EINTR && error != EAGAIN && error != EWOULDBLOCK)) {
            done.error = error;
            return done;
        }
        // The write waited, or would have to.
        if (dropping && error != EINTR) {
            done.interrupted = true;
            return done;
        }
        if (interruptSignal() != 0) {
            dropping = true;
            window.takeOnlyWhatIsReady();
            continue;
        }
        if (error == EINTR) continue;
        // Non-blocking by someone else's choice: wait for room, or for an
        // interruption.
        waitUnlessInterrupted(fd, POLLOUT);
    }
    return done;
}

inline Written writeAll(int fd, const void* bytes, std::size_t count,
                        WriteContext context = WriteContext::program) {
    return writeAllWith(
        [](int to, const void* from, std::size_t size) { return ::write(to, from, size); }, fd,
        bytes, count, context);
}

}  // namespace velmor
