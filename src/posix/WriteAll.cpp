/*
 * Offers the untaken rest of a block again and again, sorting each result into progress, retry,
 * wait or stop. The count so far is returned on every exit.
 */
#include "posix/WriteAll.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "posix/Waits.h"

namespace velmor {

ssize_t WriteCalls::write(int fd, const void* bytes, std::size_t count) {
    return ::write(fd, bytes, count);
}

WriteCalls& WriteCalls::system() {
    static WriteCalls calls;
    return calls;
}

Written writeAll(int fd, const void* bytes, std::size_t count, Waits* waits, Waiting waiting,
                 WriteCalls& calls) {
    Written done;
    const char* at = static_cast<const char*>(bytes);
    while (done.count < count) {
        // With 10 bytes asked and 4 taken, the next call offers 6 from offset 4.
        const ssize_t written = calls.write(fd, at + done.count, count - done.count);
        if (written > 0) {
            done.count += static_cast<std::size_t>(written);
            continue;
        }
        // Neither error nor abandoned is set here, so only the count shows the shortfall.
        if (written == 0) return done;
        const int error = errno;
        if (error == EINTR) continue;
        if (error != EAGAIN && error != EWOULDBLOCK) {
            done.error = error;
            return done;
        }
        if (waiting == Waiting::none) {
            done.abandoned = true;
            return done;
        }
        if (waits == nullptr) {
            pollfd entry{fd, POLLOUT, 0};
            ::poll(&entry, 1, -1);
            // The poll's result goes unread: the next write tells whether there is room.
            continue;
        }
        if (waits->forOutput(fd) == WaitEnd::interrupted) {
            done.abandoned = true;
            return done;
        }
    }
    return done;
}

}  // namespace velmor
