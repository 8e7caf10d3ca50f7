#include "linux/PosixDisk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstring>
#include <utility>
#include <vector>

#include "posix/Waits.h"
#include "posix/WriteAll.h"

namespace velmor {
namespace {

// Links followed for one path at most, the kernel's own bound; a path that needs
// more goes round in a circle.
constexpr int kMostLinks = 40;

// Listings remembered: enough for the folders of one path and a link or two.
constexpr std::size_t kRememberedListings = 4;

// The buffer of a folder listing: room for a few entries of the longest name
// (a record of at most 280 bytes), and no more than one page of memory.
constexpr std::size_t kListingBytes = 4096;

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

// A descriptor that is closed when it goes.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    bool valid() const { return fd_ >= 0; }
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    // Leaves errno as it was, so a failure can still be read after the clean-up.
    void reset() {
        if (fd_ < 0) return;
        const int saved = errno;
        ::close(fd_);
        errno = saved;
        fd_ = -1;
    }
    int fd_ = -1;
};

// One part of a name still to be walked: a part of the DOS path, matched
// without regard to case, or a part of a link's target, a Linux name taken as
// it is written.
struct Part {
    enum class Kind : std::uint8_t { dos, host };
    std::string name;
    Kind kind;
};

// The parts of a full DOS path, the first at the back; false when the path
// names nothing. An empty part (a path that ends at a folder, or two separators
// in a row) names nothing. "." and ".." never reach here from a full path name;
// taken literally they could leave drive C:, so they name nothing.
bool partsOfDosPath(std::string_view fullPath, std::vector<Part>& parts) {
    std::string_view rest = fullPath;
    if (rest.size() >= 2 && rest[1] == ':') {
        if (lowerAscii(rest[0]) != 'c') return false;  // no such drive
        rest.remove_prefix(2);
    }
    if (!rest.empty() && isSeparator(rest.front())) rest.remove_prefix(1);
    std::size_t end = rest.size();
    for (std::size_t i = rest.size() + 1; i-- > 0;) {
        if (i != 0 && !isSeparator(rest[i - 1])) continue;
        const std::string_view part = rest.substr(i, end - i);
        if (part.empty() || part == "." || part == ".." ||
            part.find('\0') != std::string_view::npos)
            return false;
        parts.push_back(Part{std::string(part), Part::Kind::dos});
        if (i == 0) break;
        end = i - 1;
    }
    return true;
}

// Puts the parts of a link's target in front of the parts still to be walked.
// A target that ends in a slash names a folder: its last part is that folder
// itself, which cannot be opened for writing.
void pushTarget(std::string_view target, std::vector<Part>& parts) {
    if (target.back() == '/') parts.push_back(Part{".", Part::Kind::host});
    std::size_t end = target.size();
    for (std::size_t i = target.size() + 1; i-- > 0;) {
        if (i != 0 && target[i - 1] != '/') continue;
        if (end > i)
            parts.push_back(Part{std::string(target.substr(i, end - i)), Part::Kind::host});
        if (i == 0) break;
        end = i - 1;
    }
}

// An entry of a folder as found: opened as itself (a link is not followed), or
// not there, with the name it is known by or would be created with.
struct Entry {
    Descriptor fd;  // not valid when the entry does not exist
    struct stat info {};
    std::string name;
    int error = 0;  // errno when the folder could not be searched
};

Entry openEntry(int folder, std::string name) {
    Entry entry;
    entry.name = std::move(name);
    entry.fd = Descriptor(::openat(folder, entry.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!entry.fd.valid()) {
        if (errno != ENOENT) entry.error = errno;
    } else if (::fstat(entry.fd.get(), &entry.info) != 0) {
        entry.error = errno;
    }
    return entry;
}

// Lists the folder for an entry whose name matches the part without regard to
// case, and keeps the first in byte order, so that the choice does not depend
// on the order the file system lists them; 0 or errno. One small buffer on the
// stack serves the whole listing, however large the folder.
int findByListing(int folder, std::string_view part, std::string& match) {
    const Descriptor listing(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!listing.valid()) return errno;
    alignas(dirent64) char buffer[kListingBytes];
    for (;;) {
        const ssize_t got = ::getdents64(listing.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return errno;
        if (got == 0) return 0;
        for (ssize_t at = 0; at < got;) {
            unsigned short length = 0;
            std::memcpy(&length, buffer + at + offsetof(dirent64, d_reclen), sizeof length);
            const char* name = buffer + at + offsetof(dirent64, d_name);
            const std::string_view entry(name,
                                         ::strnlen(name, length - offsetof(dirent64, d_name)));
            if (entry != "." && entry != ".." && sameIgnoringCase(entry, part) &&
                (match.empty() || entry < match))
                match.assign(entry);
            at += length;
        }
    }
}

// A folder of a path's walk: its descriptor and, once fstat has looked at it
// (when it was opened, or before it is listed), what fstat saw.
struct Folder {
    int fd = -1;
    struct stat info {};
    bool seen = false;
};

bool sameFolder(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}
// Whether two looks at a folder saw it unchanged: the same folder, with the
// same modification and change times.
bool sameFolderState(const struct stat& a, const struct stat& b) {
    return sameFolder(a, b) && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
           a.st_mtim.tv_nsec == b.st_mtim.tv_nsec && a.st_ctim.tv_sec == b.st_ctim.tv_sec &&
           a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// A remembered listing of the part in the folder, as fstat sees it now, or null.
const Listing* rememberedListing(const std::vector<Listing>& listings, const struct stat& folder,
                                 std::string_view part) {
    for (const Listing& listing : listings)
        if (sameFolderState(listing.folder, folder) && sameIgnoringCase(listing.part, part))
            return &listing;
    return nullptr;
}

// Keeps a listing in place of an older one of the same part in the same folder,
// or of the oldest when there are enough.
void rememberListing(std::vector<Listing>& listings, Listing listing) {
    std::erase_if(listings, [&listing](const Listing& old) {
        return sameFolder(old.folder, listing.folder) && sameIgnoringCase(old.part, listing.part);
    });
    if (listings.size() >= kRememberedListings) listings.erase(listings.begin());
    listings.push_back(std::move(listing));
}

// The entry of the folder that a part names. A part of the DOS path is looked
// up as the program spells its names, in lower case, then as it is written;
// only when neither exists is the folder listed for an entry whose name differs
// in case. A folder that may be searched but not listed serves only those two
// spellings. A part of a link's target is a Linux name and is taken as written.
//
// What a listing found is remembered with the folder's state from just before
// it, and the same part in the same folder, unchanged since, takes that answer
// without a second listing: a page that does not exist yet is opened and then
// created. An entry made within the same tick of the file system's clock could
// leave the times as they were; it is no different from one made just after
// the listing, which no lookup can see either.
Entry findEntry(Folder& folder, const Part& part, std::vector<Listing>& listings) {
    if (part.kind == Part::Kind::host) return openEntry(folder.fd, part.name);
    Entry missing = openEntry(folder.fd, lowerAscii(part.name));
    if (missing.fd.valid() || missing.error != 0) return missing;
    if (part.name != missing.name) {
        Entry asWritten = openEntry(folder.fd, part.name);
        if (asWritten.fd.valid() || asWritten.error != 0) return asWritten;
    }
    if (!folder.seen) folder.seen = ::fstat(folder.fd, &folder.info) == 0;
    std::string match;
    if (const Listing* known =
            folder.seen ? rememberedListing(listings, folder.info, part.name) : nullptr) {
        match = known->match;
    } else {
        const int error = findByListing(folder.fd, part.name, match);
        if (error != 0 && error != EACCES) {
            missing.error = error;
            return missing;
        }
        if (folder.seen && error == 0)
            rememberListing(listings, Listing{folder.info, part.name, match});
    }
    if (match.empty()) return missing;  // a file to be created gets the lower-case name
    Entry found = openEntry(folder.fd, std::move(match));
    // An entry removed since the listing is missing as well.
    return found.fd.valid() || found.error != 0 ? std::move(found) : std::move(missing);
}

// The target of a link, read from the link's own descriptor; 0 or errno.
int readTarget(int link, std::string& target) {
    char buffer[PATH_MAX];
    const ssize_t length = ::readlinkat(link, "", buffer, sizeof buffer);
    if (length < 0) return errno;
    if (static_cast<std::size_t>(length) == sizeof buffer) return ENAMETOOLONG;
    if (length == 0) return ENOENT;
    target.assign(buffer, static_cast<std::size_t>(length));
    return 0;
}

// Takes the exclusive lock of a file without waiting; false when another open
// file holds it. A file system that keeps no locks (ENOLCK, EOPNOTSUPP) leaves
// the file unlocked rather than unwritable.
bool lockExclusive(int fd) {
    int result;
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    return result == 0 || errno != EWOULDBLOCK;
}

// Cuts a file at the current position; false with errno set when refused.
bool cut(int fd) {
    const off_t position = ::lseek(fd, 0, SEEK_CUR);
    if (position < 0) return false;
    int result;
    do {
        result = ::ftruncate(fd, position);
    } while (result != 0 && errno == EINTR);
    return result == 0;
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

PosixDisk::PosixDisk(const char* topFolder, Waits* waits)
    : topFd_(::open(topFolder, O_PATH | O_DIRECTORY | O_CLOEXEC)),
      user_(::geteuid()),
      waits_(waits) {}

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

DiskResult PosixDisk::openPath(std::string_view fullPath, Opening how) {
    const DiskStep lastStep = how == Opening::create ? DiskStep::createFile : DiskStep::openFile;
    std::vector<Part> parts;
    if (topFd_ < 0 || !partsOfDosPath(fullPath, parts)) return fail(ENOENT, DiskStep::folderLookup);

    Descriptor held;  // the folder reached, once it is no longer the top folder
    Folder folder{.fd = topFd_};
    int turns = 0;  // links followed, and looks taken again
    while (!parts.empty()) {
        Part part = std::move(parts.back());
        parts.pop_back();
        const bool last = parts.empty();
        const DiskStep step = last ? lastStep : DiskStep::folderLookup;
        Entry entry = findEntry(folder, part, listings_);
        if (entry.error != 0) return fail(entry.error, step);

        if (entry.fd.valid() && S_ISLNK(entry.info.st_mode)) {
            if (entry.info.st_uid != user_ && entry.info.st_uid != 0) return fail(EACCES, step);
            if (++turns > kMostLinks) return fail(ELOOP, step);
            std::string target;
            if (const int error = readTarget(entry.fd.get(), target)) return fail(error, step);
            if (target.front() == '/') {
                held = Descriptor(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
                if (!held.valid()) return fail(errno, step);
                folder = Folder{.fd = held.get()};
            }
            pushTarget(target, parts);
            continue;
        }
        if (!last) {
            if (!entry.fd.valid()) return fail(ENOENT, step);
            if (!S_ISDIR(entry.info.st_mode)) return fail(ENOTDIR, step);
            held = std::move(entry.fd);
            folder = Folder{.fd = held.get(), .info = entry.info, .seen = true};
            continue;
        }

        // The last part, opened without following a link. O_NONBLOCK: a named
        // pipe without a reader then fails at once (ENXIO) instead of hanging the
        // run, and a named pipe or a device that does not take its bytes keeps the
        // write waiting in the run's waits, where the keyboard and the signals
        // can end it, never inside the system. A regular file never waits.
        const int flags = O_WRONLY | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC |
                          (how == Opening::create ? O_CREAT : 0);
        Descriptor file(::openat(folder.fd, entry.name.c_str(), flags, 0666));
        struct stat info {};
        if (file.valid() && ::fstat(file.get(), &info) != 0) return fail(errno, step);
        const bool asLookedAt =
            file.valid() && (!entry.fd.valid() || (info.st_dev == entry.info.st_dev &&
                                                   info.st_ino == entry.info.st_ino));
        if (!asLookedAt) {
            if (!file.valid() && errno != ELOOP) return fail(errno, step);
            // The entry was replaced since it was looked at, by a link (ELOOP)
            // or by another file: it is looked at again, in a folder that has
            // changed since fstat saw it.
            if (++turns > kMostLinks) return fail(ELOOP, step);
            folder.seen = false;
            parts.push_back(std::move(part));
            continue;
        }

        if (S_ISREG(info.st_mode)) {
            // A file is locked before it can be cut, and the lock is held until
            // it is closed. A file that another run holds is left as it is: the
            // sharing violation. A create is stopped by it as on DOS, through
            // the critical error, whose code the extended error decides.
            if (!lockExclusive(file.get())) {
                extended_ = ExtendedError::sharingViolation;
                return how == Opening::create ? critical(CriticalError::other)
                                              : dosError(DosError::accessDenied);
            }
            if (how == Opening::create && !cut(file.get())) return fail(errno, step);
        }

        OpenHandle open;
        open.fd = file.release();
        open.characterDevice = S_ISCHR(info.st_mode);
        const std::uint32_t handle = nextHandle_++;
        handles_[handle] = open;
        return success(handle);
    }
    return fail(ENOENT, lastStep);  // not reached: the last part returns
}

DiskResult PosixDisk::openForWriting(std::string_view fullPath) {
    return openPath(fullPath, Opening::existing);
}

DiskResult PosixDisk::create(std::string_view fullPath) {
    return openPath(fullPath, Opening::create);
}

DiskResult PosixDisk::write(std::uint32_t handle, const std::uint8_t* bytes, std::uint32_t count) {
    const OpenHandle* open = find(handle);
    if (open == nullptr) return fail(EBADF, DiskStep::writeFile);
    const int fd = open->fd;
    if (count == 0) return cut(fd) ? success(0) : fail(errno, DiskStep::cutFile);
    const Written written = writeAll(fd, bytes, count, waits_);
    // An interruption ended a wait for room (a named pipe whose reader
    // stalls): what was not taken is dropped, and the run ends as that
    // interruption at its next key, or by the signal after its end. Reported as
    // a short write it would turn into "Disk full" for a disk that is not full.
    if (written.abandoned) return success(count);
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
