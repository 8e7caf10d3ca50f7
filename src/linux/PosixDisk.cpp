#include "linux/PosixDisk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "linux/WriteAll.h"

#if __has_include(<linux/openat2.h>)
#include <linux/openat2.h>
#define VELMOR_HAS_OPENAT2 1
#endif

namespace velmor {
namespace {

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowerAscii(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) c = lowerAscii(c);
    return lower;
}

// DOS names ignore the case of the letters A to Z only; other bytes must match.
bool sameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    return true;
}

DiskResult success(std::uint32_t value = 0) {
    return DiskResult{DosError::none, CriticalError::none, value};
}
DiskResult dosError(DosError error) { return DiskResult{error, CriticalError::none, 0}; }
DiskResult critical(CriticalError error) { return DiskResult{DosError::none, error, 0}; }

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// The parts of a relative name ("wtools/index.htm"); "" is the top folder.
std::vector<std::string> partsOf(const std::string& relative) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start < relative.size()) {
        std::size_t end = relative.find('/', start);
        if (end == std::string::npos) end = relative.size();
        parts.emplace_back(relative, start, end - start);
        start = end + 1;
    }
    return parts;
}

// Closes a descriptor and leaves errno as it was.
void closeKeepingErrno(int fd) {
    const int saved = errno;
    ::close(fd);
    errno = saved;
}

// openat2 with RESOLVE_BENEATH: the kernel refuses (EXDEV) a name, or a link
// on its way, that leads out of the folder; links that stay inside are followed.
long openat2Beneath(int folderFd, const char* name, int flags) {
#if defined(VELMOR_HAS_OPENAT2) && defined(SYS_openat2)
    open_how how{};
    how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC);
    how.mode = (flags & O_CREAT) != 0 ? 0666 : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    return ::syscall(SYS_openat2, folderFd, name, &how, sizeof how);
#else
    (void)folderFd;
    (void)name;
    (void)flags;
    errno = ENOSYS;
    return -1;
#endif
}

}  // namespace

MappedError mapErrno(int error, DiskStep step) {
    MappedError mapped;
    auto denied = [&mapped](ExtendedError extended) {
        mapped.result = dosError(DosError::accessDenied);
        mapped.extended = extended;
    };
    const bool opening = step == DiskStep::folderLookup || step == DiskStep::openFile ||
                         step == DiskStep::createFile;
    switch (error) {
    // Names that lead nowhere.
    case ENOENT:
        // Missing last part when opening: the file; with O_CREAT, or on the way
        // there: a folder of the path.
        mapped.result =
            dosError(step == DiskStep::openFile ? DosError::fileNotFound : DosError::pathNotFound);
        return mapped;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: mapped.result = dosError(DosError::pathNotFound); return mapped;
    // Refusals. None is a sharing violation except a file busy as a running
    // program; a lease or mandatory lock is a lock violation.
    case EACCES:
    case EPERM:
    case EISDIR: denied(ExtendedError::accessDenied); return mapped;
    case ETXTBSY:
    case EBUSY: denied(ExtendedError::sharingViolation); return mapped;
    case EAGAIN: denied(ExtendedError::lockViolation); return mapped;
    case EMFILE:
    case ENFILE: mapped.result = dosError(DosError::tooManyOpenFiles); return mapped;
    case EBADF: mapped.result = dosError(DosError::invalidHandle); return mapped;
    // A name that leads out of drive C: (a link to elsewhere).
    case EXDEV: denied(ExtendedError::accessDenied); return mapped;
    // The disk's own conditions, which DOS reports as critical errors.
    case EROFS: mapped.result = critical(CriticalError::writeProtected); return mapped;
    case EIO: mapped.result = critical(CriticalError::other); return mapped;
    case ENXIO:
    case ENODEV: mapped.result = critical(CriticalError::unknownUnit); return mapped;
    case ENOMEDIUM: mapped.result = critical(CriticalError::driveNotReady); return mapped;
    case EMEDIUMTYPE: mapped.result = critical(CriticalError::unknownMedia); return mapped;
    case EPIPE: mapped.result = critical(CriticalError::writeFault); return mapped;
    // No room.
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        if (step == DiskStep::writeFile || step == DiskStep::cutFile) {
            mapped.result = success(0);  // a write that comes up short
        } else if (step == DiskStep::writeDevice) {
            // A device that takes nothing has failed: passed on as a write of
            // none it would read as complete (one byte fewer than a 1-byte block).
            mapped.result = critical(CriticalError::other);
        } else if (step == DiskStep::createFile) {
            denied(ExtendedError::cannotMakeEntry);  // no room for another entry
        } else if (step == DiskStep::closeFile) {
            mapped.result = critical(CriticalError::other);  // data lost at the close
        } else {
            mapped.result = dosError(DosError::tooManyOpenFiles);
        }
        return mapped;
    // A zero-length write on something that cannot be cut (a device, a pipe)
    // does nothing, as on DOS.
    case EINVAL:
    case ESPIPE:
        if (step == DiskStep::cutFile) {
            mapped.result = success(0);
            return mapped;
        }
        break;
    // close() has closed the descriptor even when a signal interrupted it.
    case EINTR:
        if (step == DiskStep::closeFile) {
            mapped.result = success(0);
            return mapped;
        }
        break;
    default: break;
    }
    // Anything else: an opening refused for another reason (DOS counts those
    // with too many open files); a write or close that failed is the critical
    // error "anything else".
    mapped.result = opening ? dosError(DosError::tooManyOpenFiles) : critical(CriticalError::other);
    return mapped;
}

PosixDisk::PosixDisk(const char* topFolder, Confinement confinement) {
    topFd_ = ::open(topFolder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that may be searched but not read still serves exact names.
    if (topFd_ < 0) topFd_ = ::open(topFolder, O_PATH | O_DIRECTORY | O_CLOEXEC);

    // The kernel keeps names inside when it has openat2 (Linux 5.6) and lets
    // this process call it (a sandbox may refuse it); otherwise no link is
    // followed at all.
    if (confinement == Confinement::followLinks) {
        confinement_ = confinement;
        return;
    }
    confinement_ = Confinement::noLinks;
    if (confinement != Confinement::noLinks && topFd_ >= 0) {
        const long probe = openat2Beneath(topFd_, ".", O_PATH | O_DIRECTORY);
        if (probe >= 0) {
            ::close(static_cast<int>(probe));
            confinement_ = Confinement::beneath;
        }
    }
}

PosixDisk::~PosixDisk() {
    for (const auto& [handle, open] : handles_) ::close(open.fd);
    if (topFd_ >= 0) ::close(topFd_);
}

DiskResult PosixDisk::fail(int error, DiskStep step) {
    const MappedError mapped = mapErrno(error, step);
    if (!mapped.result.ok()) extended_ = mapped.extended;
    return mapped.result;
}

const PosixDisk::OpenHandle* PosixDisk::find(std::uint32_t handle) const {
    const auto open = handles_.find(handle);
    return open == handles_.end() ? nullptr : &open->second;
}

int PosixDisk::openInside(const std::string& relative, int flags) const {
    if (topFd_ < 0) {
        errno = ENOENT;
        return -1;
    }
    if (confinement_ == Confinement::noLinks) return openWithoutLinks(relative, flags);
    const char* name = relative.empty() ? "." : relative.c_str();
    if (confinement_ == Confinement::followLinks)
        return ::openat(topFd_, name, flags | O_CLOEXEC, 0666);
    long fd = -1;
    // EAGAIN: the kernel saw a rename race it could not rule out, or a lease
    // holder keeps the file (O_NONBLOCK); a few tries tell them apart.
    for (int attempt = 0; attempt < 3; ++attempt) {
        fd = openat2Beneath(topFd_, name, flags);
        if (fd >= 0 || (errno != EAGAIN && errno != EINTR)) break;
    }
    return static_cast<int>(fd);
}

int PosixDisk::openWithoutLinks(const std::string& relative, int flags) const {
    const std::vector<std::string> parts = partsOf(relative);
    if (parts.empty()) return ::openat(topFd_, ".", flags | O_CLOEXEC);

    // A part that is a link is one that is not followed (EXDEV).
    auto refusedAsLink = [](int folderFd, const std::string& part) {
        struct stat info {};
        const int saved = errno;
        const bool link = ::fstatat(folderFd, part.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                          S_ISLNK(info.st_mode);
        errno = link ? EXDEV : saved;
    };
    int folder = ::openat(topFd_, ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return -1;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        const int next =
            ::openat(folder, parts[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            refusedAsLink(folder, parts[i]);
            closeKeepingErrno(folder);
            return -1;
        }
        ::close(folder);
        folder = next;
    }
    int fd = ::openat(folder, parts.back().c_str(), flags | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        refusedAsLink(folder, parts.back());
    } else if ((flags & O_PATH) != 0) {
        // O_PATH with O_NOFOLLOW opens the link itself.
        struct stat info {};
        if (::fstat(fd, &info) == 0 && S_ISLNK(info.st_mode)) {
            ::close(fd);
            fd = -1;
            errno = EXDEV;
        }
    }
    closeKeepingErrno(folder);
    return fd;
}

bool PosixDisk::existsInside(const std::string& relative) const {
    const int fd = openInside(relative, O_PATH);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

// The entry of the folder that matches the part: the one spelt exactly so if
// there is one, else the one in lower case, else the first in byte order, so
// the choice does not depend on the order the file system lists them.
PosixDisk::Listing PosixDisk::findEntry(const std::string& folder, std::string_view part) const {
    Listing listing;
    const int fd = openInside(folder, O_RDONLY | O_DIRECTORY);
    if (fd < 0) {
        listing.error = errno;
        return listing;
    }
    DIR* directory = ::fdopendir(fd);
    if (directory == nullptr) {
        listing.error = errno;
        ::close(fd);
        return listing;
    }
    const std::string lower = lowerAscii(part);
    std::string exact;
    std::string inLowerCase;
    std::string first;
    while (const dirent* entry = ::readdir(directory)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == ".." || !sameIgnoringCase(name, part)) continue;
        if (name == part) exact = name;
        if (name == lower) inLowerCase = name;
        if (first.empty() || name < first) first = name;
    }
    ::closedir(directory);
    listing.match = !exact.empty() ? exact : !inLowerCase.empty() ? inLowerCase : first;
    listing.found = !listing.match.empty();
    return listing;
}

PosixDisk::Resolved PosixDisk::resolve(std::string_view fullPath) {
    Resolved resolved;
    auto refuse = [&](int error) {
        resolved.failure = fail(error, DiskStep::folderLookup);
        return resolved;
    };
    if (topFd_ < 0) return refuse(ENOENT);

    std::string_view rest = fullPath;
    if (rest.size() >= 2 && rest[1] == ':') {
        if (lowerAscii(rest[0]) != 'c') return refuse(ENOENT);  // no such drive
        rest.remove_prefix(2);
    }
    if (!rest.empty() && isSeparator(rest.front())) rest.remove_prefix(1);
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= rest.size(); ++i) {
        if (i == rest.size() || isSeparator(rest[i])) {
            parts.push_back(rest.substr(start, i - start));
            start = i + 1;
        }
    }
    for (std::string_view part : parts) {
        // An empty part (a path that ends at a folder, or two separators in a
        // row) names nothing. "." and ".." never reach here from a full path
        // name; taken literally they could leave drive C:, so they name nothing.
        if (part.empty() || part == "." || part == ".." ||
            part.find('\0') != std::string_view::npos)
            return refuse(ENOENT);
    }

    std::string relative;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::string_view part = parts[i];
        const bool last = i + 1 == parts.size();
        const Listing listing = findEntry(relative, part);
        std::string name;
        if (listing.found) {
            name = listing.match;
        } else if (listing.error == 0) {
            if (!last) return refuse(ENOENT);  // no such folder
            name = lowerAscii(part);           // the file to be created
        } else if (listing.error == EACCES) {
            // A folder that may be searched but not listed: only the name as
            // written or in lower case can be found in it.
            const std::string prefix = relative.empty() ? "" : relative + "/";
            if (existsInside(prefix + std::string(part))) {
                name = std::string(part);
            } else if (existsInside(prefix + lowerAscii(part))) {
                name = lowerAscii(part);
            } else if (!last) {
                return refuse(errno == EACCES || errno == EXDEV ? errno : ENOENT);
            } else {
                name = lowerAscii(part);
            }
        } else {
            // ENOTDIR: a file where a folder should be; EXDEV: a folder that
            // leads out of drive C:.
            return refuse(listing.error);
        }
        if (!relative.empty()) relative += '/';
        relative += name;
    }
    resolved.ok = true;
    resolved.relative = std::move(relative);
    return resolved;
}

DiskResult PosixDisk::openResolved(std::string_view fullPath, DiskStep step, int flags) {
    const Resolved resolved = resolve(fullPath);
    if (!resolved.ok) return resolved.failure;
    // O_NONBLOCK only for the open itself: a named pipe without a reader then
    // fails at once (ENXIO) instead of hanging the run.
    const int openFlags = flags | O_NOCTTY | O_NONBLOCK;
    int fd = openInside(resolved.relative, openFlags);
    if (fd < 0 && errno == EXDEV && step == DiskStep::openFile) {
        // A link that leads out of drive C: is taken only to a character
        // device, which is neither read nor cut; anything else stays refused.
        fd = ::openat(topFd_, resolved.relative.c_str(), openFlags | O_CLOEXEC);
        struct stat info {};
        if (fd >= 0 && (::fstat(fd, &info) != 0 || !S_ISCHR(info.st_mode))) {
            ::close(fd);
            fd = -1;
        }
        if (fd < 0) errno = EXDEV;
    }
    if (fd < 0) return fail(errno, step);

    const int status = ::fcntl(fd, F_GETFL);
    if (status >= 0) ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    struct stat info {};
    OpenHandle open;
    open.fd = fd;
    open.characterDevice = ::fstat(fd, &info) == 0 && S_ISCHR(info.st_mode);
    const std::uint32_t handle = nextHandle_++;
    handles_[handle] = open;
    return success(handle);
}

DiskResult PosixDisk::openForWriting(std::string_view fullPath) {
    return openResolved(fullPath, DiskStep::openFile, O_WRONLY);
}

DiskResult PosixDisk::create(std::string_view fullPath) {
    return openResolved(fullPath, DiskStep::createFile, O_WRONLY | O_CREAT | O_TRUNC);
}

DiskResult PosixDisk::write(std::uint32_t handle, const std::uint8_t* bytes, std::uint32_t count) {
    const OpenHandle* open = find(handle);
    if (open == nullptr) return fail(EBADF, DiskStep::writeFile);
    const int fd = open->fd;
    if (count == 0) {
        // Cut the file at the current position.
        const off_t position = ::lseek(fd, 0, SEEK_CUR);
        if (position < 0) return fail(errno, DiskStep::cutFile);
        int result;
        do {
            result = ::ftruncate(fd, position);
        } while (result != 0 && errno == EINTR);
        if (result != 0) return fail(errno, DiskStep::cutFile);
        return success(0);
    }
    const Written written = writeAll(fd, bytes, count);
    // An interruption ended a wait for room (a named pipe whose reader
    // stalls): what was not taken is dropped, and the run ends as that
    // interruption at its next key, or by the signal after its end. Reported as
    // a short write it would turn into "Disk full" for a disk that is not full.
    if (written.interrupted) return success(count);
    // Some bytes are on the disk: that is a short write, whatever stopped it.
    if (written.complete(count) || written.count > 0)
        return success(static_cast<std::uint32_t>(written.count));
    // A write that took nothing and named no error: no room.
    const int error = written.error != 0 ? written.error : ENOSPC;
    return fail(error, open->characterDevice ? DiskStep::writeDevice : DiskStep::writeFile);
}

DiskResult PosixDisk::close(std::uint32_t handle) {
    const auto open = handles_.find(handle);
    if (open == handles_.end()) return fail(EBADF, DiskStep::closeFile);
    // The handle is gone whatever close() answers: Linux releases the
    // descriptor even when it reports an error.
    const int fd = open->second.fd;
    handles_.erase(open);
    if (::close(fd) != 0) return fail(errno, DiskStep::closeFile);
    return success(0);
}

bool PosixDisk::isCharacterDevice(std::uint32_t handle) {
    const OpenHandle* open = find(handle);
    return open != nullptr && open->characterDevice;
}

bool PosixDisk::setRawMode(std::uint32_t) { return true; }

bool PosixDisk::currentFolder(char drive, std::string& folder) {
    if (lowerAscii(drive) != 'c') return false;
    folder.clear();
    return true;
}

void PosixDisk::diskReset() {
    for (const auto& [handle, open] : handles_) ::fsync(open.fd);
}

}  // namespace velmor
