#include "platform/linux/PosixDisk.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <vector>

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

struct Listing {
    std::optional<std::string> match;
    int error = 0;  // errno when the folder could not be listed
};

// The entry of the folder that matches the part: the one spelt exactly so if
// there is one, else the one in lower case, else the first in byte order, so
// the choice does not depend on the order the file system lists them.
Listing findEntry(int topFd, const std::string& folder, std::string_view part) {
    Listing listing;
    const int fd = ::openat(topFd, folder.empty() ? "." : folder.c_str(),
                            O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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
    std::optional<std::string> exact;
    std::optional<std::string> inLowerCase;
    std::optional<std::string> first;
    errno = 0;
    while (const dirent* entry = ::readdir(directory)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == ".." || !sameIgnoringCase(name, part)) continue;
        if (name == part) exact = std::string(name);
        if (name == lower) inLowerCase = std::string(name);
        if (!first || name < *first) first = std::string(name);
    }
    ::closedir(directory);
    listing.match = exact ? exact : inLowerCase ? inLowerCase : first;
    return listing;
}

bool exists(int topFd, const std::string& relative) {
    struct stat info {};
    return ::fstatat(topFd, relative.c_str(), &info, 0) == 0;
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
        mapped.result = dosError(step == DiskStep::openFile ? DosError::fileNotFound
                                                            : DosError::pathNotFound);
        return mapped;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        mapped.result = dosError(DosError::pathNotFound);
        return mapped;
    // Refusals. None is a sharing violation except a file busy as a running
    // program; a lease or mandatory lock is a lock violation.
    case EACCES:
    case EPERM:
    case EISDIR:
        denied(ExtendedError::accessDenied);
        return mapped;
    case ETXTBSY:
    case EBUSY:
        denied(ExtendedError::sharingViolation);
        return mapped;
    case EAGAIN:
        denied(ExtendedError::lockViolation);
        return mapped;
    case EMFILE:
    case ENFILE:
        mapped.result = dosError(DosError::tooManyOpenFiles);
        return mapped;
    case EBADF:
        mapped.result = dosError(DosError::invalidHandle);
        return mapped;
    // The disk's own conditions, which DOS reports as critical errors.
    case EROFS:
        mapped.result = critical(CriticalError::writeProtected);
        return mapped;
    case EIO:
        mapped.result = critical(CriticalError::other);
        return mapped;
    case ENXIO:
    case ENODEV:
        mapped.result = critical(CriticalError::unknownUnit);
        return mapped;
    case EPIPE:
        mapped.result = critical(CriticalError::writeFault);
        return mapped;
    // No room.
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        if (step == DiskStep::writeFile || step == DiskStep::cutFile) {
            mapped.result = success(0);  // a write that comes up short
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
    default:
        break;
    }
    // Anything else: an opening refused for another reason (DOS counts those
    // with too many open files); a write or close that failed is the critical
    // error "anything else".
    mapped.result = opening ? dosError(DosError::tooManyOpenFiles) : critical(CriticalError::other);
    return mapped;
}

PosixDisk::PosixDisk(const char* topFolder) {
    topFd_ = ::open(topFolder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that may be searched but not read still serves exact names.
    if (topFd_ < 0) topFd_ = ::open(topFolder, O_PATH | O_DIRECTORY | O_CLOEXEC);
}

PosixDisk::~PosixDisk() {
    for (std::uint32_t handle : handles_) ::close(static_cast<int>(handle));
    if (topFd_ >= 0) ::close(topFd_);
}

DiskResult PosixDisk::fail(int error, DiskStep step) {
    const MappedError mapped = mapErrno(error, step);
    if (!mapped.result.ok()) extended_ = mapped.extended;
    return mapped.result;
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
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= rest.size(); ++i) {
        if (i == rest.size() || rest[i] == '\\' || rest[i] == '/') {
            if (i > start) parts.push_back(rest.substr(start, i - start));
            start = i + 1;
        }
    }
    // A path that ends at a folder names no file.
    const bool endsAtFolder = rest.empty() || rest.back() == '\\' || rest.back() == '/';
    if (parts.empty() || endsAtFolder) return refuse(ENOENT);
    for (std::string_view part : parts) {
        // "." and ".." never reach here from a full path name; taken literally they
        // could leave drive C:, so they name nothing.
        if (part == "." || part == ".." || part.find('\0') != std::string_view::npos)
            return refuse(ENOENT);
    }

    std::string relative;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::string_view part = parts[i];
        const bool last = i + 1 == parts.size();
        const Listing listing = findEntry(topFd_, relative, part);
        std::string name;
        if (listing.match) {
            name = *listing.match;
        } else if (listing.error == 0) {
            if (!last) return refuse(ENOENT);  // no such folder
            name = lowerAscii(part);           // the file to be created
        } else if (listing.error == EACCES) {
            // A folder that may be searched but not listed: only the name as
            // written or in lower case can be found in it.
            const std::string prefix = relative.empty() ? "" : relative + "/";
            if (exists(topFd_, prefix + std::string(part))) {
                name = std::string(part);
            } else if (exists(topFd_, prefix + lowerAscii(part))) {
                name = lowerAscii(part);
            } else if (!last) {
                return refuse(errno == EACCES ? EACCES : ENOENT);
            } else {
                name = lowerAscii(part);
            }
        } else {
            return refuse(listing.error);  // ENOTDIR: a file where a folder should be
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
    const int fd = ::openat(topFd_, resolved.relative.c_str(),
                            flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
    if (fd < 0) return fail(errno, step);
    const int status = ::fcntl(fd, F_GETFL);
    if (status >= 0) ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    handles_.insert(static_cast<std::uint32_t>(fd));
    return success(static_cast<std::uint32_t>(fd));
}

DiskResult PosixDisk::openForWriting(std::string_view fullPath) {
    return openResolved(fullPath, DiskStep::openFile, O_WRONLY);
}

DiskResult PosixDisk::create(std::string_view fullPath) {
    return openResolved(fullPath, DiskStep::createFile, O_WRONLY | O_CREAT | O_TRUNC);
}

DiskResult PosixDisk::write(std::uint32_t handle, const std::uint8_t* bytes, std::uint32_t count) {
    if (!owns(handle)) return fail(EBADF, DiskStep::writeFile);
    const int fd = static_cast<int>(handle);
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
    std::uint32_t done = 0;
    while (done < count) {
        const ssize_t written = ::write(fd, bytes + done, count - done);
        if (written > 0) {
            done += static_cast<std::uint32_t>(written);
            continue;
        }
        if (written < 0 && errno == EINTR) continue;
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd waiting{fd, POLLOUT, 0};
            if (::poll(&waiting, 1, -1) >= 0 || errno == EINTR) continue;
        }
        const int error = written < 0 ? errno : ENOSPC;
        // Some bytes are on the disk: that is a short write, whatever stopped it.
        if (done > 0) return success(done);
        return fail(error, DiskStep::writeFile);
    }
    return success(done);
}

DiskResult PosixDisk::close(std::uint32_t handle) {
    if (!owns(handle)) return fail(EBADF, DiskStep::closeFile);
    handles_.erase(handle);
    if (::close(static_cast<int>(handle)) != 0) return fail(errno, DiskStep::closeFile);
    return success(0);
}

bool PosixDisk::isCharacterDevice(std::uint32_t handle) {
    struct stat info {};
    if (!owns(handle) || ::fstat(static_cast<int>(handle), &info) != 0) return false;
    return S_ISCHR(info.st_mode);
}

bool PosixDisk::setRawMode(std::uint32_t) { return true; }

bool PosixDisk::currentFolder(char drive, std::string& folder) {
    if (lowerAscii(drive) != 'c') return false;
    folder.clear();
    return true;
}

void PosixDisk::diskReset() {
    for (std::uint32_t handle : handles_) ::fsync(static_cast<int>(handle));
}

}  // namespace velmor
