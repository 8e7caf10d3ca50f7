#pragma once
// The system calls of the disk services, one member a call, so that a test can
// put its own in between and make a chosen call fail. POSIX's calls are members
// of their own name, made as they are. What the walk of a path needs beyond
// POSIX is named by what it does: a folder to start from, a folder of the path
// held to walk from, an entry opened as itself (a link included), a folder's
// names read in blocks, and a link's target read through the link's own entry.
// Each system layer defines those five and system(), the calls themselves
// (Linux: src/linux/LinuxDiskCalls.cpp).
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <string_view>

namespace velmor {

// Takes a folder's names as a listing reads them, one at a time.
class FolderNames {
public:
    virtual void take(std::string_view name) = 0;

protected:
    ~FolderNames() = default;
};

class DiskCalls {
public:
    virtual ~DiskCalls() = default;

    // The system's own. Each is one system call: -1 and errno when it fails.
    //
    // A folder to start a walk from, found as the system finds `path`, a link on
    // the way followed: drive C:'s top folder, and "/" for a link's absolute target.
    virtual int openStart(const char* path) = 0;
    // The folder `name` of `folder`, held as a handle to walk from (openat and
    // fstat take it). A link is not followed: it fails as ENOTDIR or ELOOP does,
    // as anything else that is no folder fails with ENOTDIR.
    virtual int openFolder(int folder, const char* name) = 0;
    // The entry `name` of `folder` as itself, whatever it is, a link not followed:
    // fstat looks at it, readLink reads it when it is a link, and when it is a
    // folder it is a handle to walk from.
    virtual int openEntry(int folder, const char* name) = 0;
    // The next block of the names of `listing`, a folder opened to be listed
    // (openat of "." with O_RDONLY | O_DIRECTORY), each handed to `names`, "." and
    // ".." among them: more than 0 while names come, 0 once they are all read.
    virtual ssize_t listNames(int listing, FolderNames& names) = 0;
    // The target of the link that `entry` (from openEntry) is, read from that very
    // entry into `buffer`: its length, which is `size` when it may not fit.
    virtual ssize_t readLink(int entry, char* buffer, std::size_t size) = 0;

    // POSIX's, and BSD's flock, which every system of the layer has.
    virtual int openat(int folder, const char* name, int flags, mode_t mode);
    virtual int fstat(int fd, struct stat* info);
    virtual int flock(int fd, int operation);
    virtual int ftruncate(int fd, off_t length);
    virtual ssize_t write(int fd, const void* bytes, std::size_t count);
    virtual int fdatasync(int fd);
    virtual int fsync(int fd);
    virtual int close(int fd);

    // The calls themselves, the system layer's.
    static DiskCalls& system();
};

}  // namespace velmor
