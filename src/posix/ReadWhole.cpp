/*
 * Gathers a descriptor's bytes in blocks until the end, an error or the limit; the path variant
 * opens the file, hands it to that same loop and closes it.
 */
#include "posix/ReadWhole.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace velmor {

WholeRead readWhole(int fd, std::size_t limit) {
    WholeRead read;
    char block[4096];
    for (;;) {
        // One byte past the limit tells whether more follow.
        const std::size_t room = limit + 1 - read.bytes.size();
        // With a limit of 4096, a full first block leaves room for 1 byte: getting 0 then means
        // complete, getting 1 means cut.
        const ssize_t got = ::read(fd, block, room < sizeof block ? room : sizeof block);
        if (got < 0) {
            if (errno == EINTR) continue;
            read.error = errno;
            return read;
        }
        if (got == 0) {
            read.complete = true;
            return read;
        }
        read.bytes.append(block, static_cast<std::size_t>(got));
        if (read.bytes.size() > limit) {
            read.bytes.resize(limit);
            return read;
        }
    }
}

WholeRead readWholeFile(const char* path, std::size_t limit) {
    const int fd = ::open(path, O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        WholeRead failed;
        failed.error = errno;
        return failed;
    }
    // Non-blocking only for the open: the read waits as any read does.
    const int flags = ::fcntl(fd, F_GETFL);
    // Left on, the flag would make an empty pipe that still has a writer fail with EAGAIN.
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    WholeRead read = readWhole(fd, limit);
    ::close(fd);
    return read;
}

bool isTerminalDescriptor(int fd) {
    struct stat status {};
    // A descriptor that fstat rejects counts as no terminal.
    if (::fstat(fd, &status) != 0 || !S_ISCHR(status.st_mode)) return false;
    return ::isatty(fd) == 1;
}

}  // namespace velmor
