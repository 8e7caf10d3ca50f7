// The disk's calls that POSIX leaves to the system, on Linux: folders and entries
// held as O_PATH descriptors, which open whatever the entry is (a link itself, a
// folder that may be searched but not read) and read nothing; a folder listed by
// getdents64; a link's target read through its own O_PATH descriptor (readlinkat
// with an empty name).
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <string_view>

#include "posix/DiskCalls.h"

namespace velmor {
namespace {

// A folder to walk from, opened as itself: a link is no folder here.
constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// A folder to start from, found as the kernel finds it, links followed.
constexpr int kStartFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
// Any entry as itself, a link included, to be looked at.
constexpr int kEntryFlags = O_PATH | O_NOFOLLOW | O_CLOEXEC;

// The buffer of a folder listing: room for a few entries of the longest name
// (a record of at most 280 bytes), and no more than one page of memory.
constexpr std::size_t kListingBytes = 4096;

class LinuxDiskCalls final : public DiskCalls {
public:
    int openStart(const char* path) override { return ::openat(AT_FDCWD, path, kStartFlags, 0); }
    int openFolder(int folder, const char* name) override {
        return ::openat(folder, name, kFolderFlags, 0);
    }
    int openEntry(int folder, const char* name) override {
        return ::openat(folder, name, kEntryFlags, 0);
    }

    // One getdents64 into a buffer on the stack; each record's name is handed on.
    ssize_t listNames(int listing, FolderNames& names) override {
        alignas(dirent64) char buffer[kListingBytes];
        const ssize_t got = ::getdents64(listing, buffer, sizeof buffer);
        for (ssize_t at = 0; at < got;) {
            unsigned short length = 0;
            std::memcpy(&length, buffer + at + offsetof(dirent64, d_reclen), sizeof length);
            const char* name = buffer + at + offsetof(dirent64, d_name);
            names.take(
                std::string_view(name, ::strnlen(name, length - offsetof(dirent64, d_name))));
            at += length;
        }
        return got;
    }

    ssize_t readLink(int entry, char* buffer, std::size_t size) override {
        return ::readlinkat(entry, "", buffer, size);
    }
};

}  // namespace

DiskCalls& DiskCalls::system() {
    static LinuxDiskCalls calls;
    return calls;
}

}  // namespace velmor
