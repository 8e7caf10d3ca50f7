/*
 * Forwards each call once, leaving the result and errno as the system set them; an EINTR also
 * reaches the caller.
 */
#include "posix/DiskCalls.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace velmor {

// The leading :: matters: without it the name would find this member and recurse.
int DiskCalls::openat(int folder, const char* name, int flags, mode_t mode) {
    return ::openat(folder, name, flags, mode);
}
int DiskCalls::fstat(int fd, struct stat* info) { return ::fstat(fd, info); }
int DiskCalls::flock(int fd, int operation) { return ::flock(fd, operation); }
int DiskCalls::ftruncate(int fd, off_t length) { return ::ftruncate(fd, length); }
// May return less than count; the rest is not written here.
ssize_t DiskCalls::write(int fd, const void* bytes, std::size_t count) {
    return ::write(fd, bytes, count);
}
int DiskCalls::fdatasync(int fd) { return ::fdatasync(fd); }
int DiskCalls::fsync(int fd) { return ::fsync(fd); }
int DiskCalls::close(int fd) { return ::close(fd); }

}  // namespace velmor
