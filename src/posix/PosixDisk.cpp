#include "posix/PosixDisk.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstddef>
#include <new>
#include <utility>
#include <vector>

#include "posix/Waits.h"
#include "posix/WriteAll.h"

namespace velmor {

namespace {

// Links followed for one path at most, Linux's own bound; a path that needs
// more goes round in a circle.
constexpr int kMostLinks = 40;

// The parts (and the folders) that a walk reserves room for at its start.
constexpr std::size_t kPartsAtOnce = 4;

// The last part, opened to be written without following a link. O_NONBLOCK: a
// named pipe without a reader then fails at once (ENXIO) instead of hanging the
// run, and a write that finds no room waits in the run's waits.
constexpr int kWritingFlags = O_WRONLY | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC;

// The disk's writes, as the write loop makes them.
class DiskWrites final : public WriteCalls {
public:
    explicit DiskWrites(DiskCalls& calls) : calls_(calls) {}
    ssize_t write(int fd, const void* bytes, std::size_t count) override {
        return calls_.write(fd, bytes, count);
    }

private:
    DiskCalls& calls_;
};

// Makes a call again for as long as a signal interrupts it.
template <typename Call>
auto again(Call&& call) {
    for (;;) {
        const auto result = call();
        if (result >= 0 || errno != EINTR) return result;
    }
}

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
    Descriptor(DiskCalls& calls, int fd) : calls_(&calls), fd_(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(Descriptor&& other) noexcept
        : calls_(other.calls_), fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) {
            reset();
            calls_ = other.calls_;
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
        calls_->close(fd_);
        errno = saved;
        fd_ = -1;
    }
    DiskCalls* calls_ = nullptr;
    int fd_ = -1;
};

// One part of a name still to be walked: a part of the DOS path, matched
// without regard to case, or a part of a link's target, a name of the system's
// taken as it is written.
struct Part {
    enum class Kind : std::uint8_t { dos, host };
    std::string name;
    Kind kind = Kind::dos;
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

// How a lookup opens the entry it finds.
enum class Want : std::uint8_t {
    folder,   // a folder of the path
    writing,  // the last part, to be written as it is
    entry,    // the last part as itself, to be created when it is missing
};

// An entry of a folder as a lookup found it.
struct Entry {
    enum class Kind : std::uint8_t {
        missing,  // not there; `name` is the name it would be created with
        entry,    // opened as itself (a link is not followed) and looked at
        folder,   // opened as a folder
        file,     // opened for writing, and looked at
    };
    Kind kind = Kind::missing;
    Descriptor fd;
    struct stat info {};  // for an entry and a file
    std::string name;
    int error = 0;  // errno when the folder could not be searched, or the entry opened
    bool isLink() const { return kind == Kind::entry && S_ISLNK(info.st_mode); }
};

Entry lookAt(DiskCalls& calls, int folder, std::string name) {
    Entry entry;
    entry.name = std::move(name);
    const int fd = again([&] { return calls.openEntry(folder, entry.name.c_str()); });
    if (fd < 0) {
        if (errno != ENOENT) entry.error = errno;
        return entry;
    }
    entry.fd = Descriptor(calls, fd);
    if (again([&] { return calls.fstat(fd, &entry.info); }) != 0) {
        entry.error = errno;
        return entry;
    }
    entry.kind = Entry::Kind::entry;
    return entry;
}

// Opens the entry of that name as `want` says. A folder or a file is opened
// at once, so that the common path costs one call; when the kernel says the
// entry is no folder (ENOTDIR) or is a link (ELOOP), it is looked at as itself,
// which tells a link, to be judged, from anything else.
Entry openAs(DiskCalls& calls, int folder, std::string name, Want want) {
    if (want == Want::entry) return lookAt(calls, folder, std::move(name));
    const int fd = again([&] {
        return want == Want::folder ? calls.openFolder(folder, name.c_str())
                                    : calls.openat(folder, name.c_str(), kWritingFlags, 0);
    });
    if (fd < 0) {
        const int error = errno;
        if ((want == Want::folder && error == ENOTDIR) || (want == Want::writing && error == ELOOP))
            return lookAt(calls, folder, std::move(name));
        Entry entry;
        entry.name = std::move(name);
        if (error != ENOENT) entry.error = error;
        return entry;
    }
    Entry entry;
    entry.name = std::move(name);
    entry.fd = Descriptor(calls, fd);
    if (want == Want::folder) {
        entry.kind = Entry::Kind::folder;
        return entry;
    }
    if (again([&] { return calls.fstat(fd, &entry.info); }) != 0) {
        entry.error = errno;
        return entry;
    }
    entry.kind = Entry::Kind::file;
    return entry;
}

// Keeps, of the names a listing hands over, the first in byte order that
// matches the part without regard to case.
class CaseMatch final : public FolderNames {
public:
    CaseMatch(std::string_view part, std::string& match) : part_(part), match_(match) {}
    void take(std::string_view name) override {
        if (name != "." && name != ".." && sameIgnoringCase(name, part_) &&
            (match_.empty() || name < match_))
            match_.assign(name);
    }

private:
    std::string_view part_;
    std::string& match_;
};

// Lists the folder for an entry whose name matches the part without regard to
// case, and keeps the first in byte order, so that the choice does not depend
// on the order the file system lists them; 0 or errno. The listing is read in
// blocks of the system's (one small buffer serves the whole listing, however
// large the folder).
int findByListing(DiskCalls& calls, int folder, std::string_view part, std::string& match) {
    const Descriptor listing(
        calls,
        again([&] { return calls.openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0); }));
    if (!listing.valid()) return errno;
    CaseMatch matching(part, match);
    for (;;) {
        const ssize_t got = again([&] { return calls.listNames(listing.get(), matching); });
        if (got < 0) return errno;
        if (got == 0) return 0;
    }
}

// The entry of the folder that a part names. A part of the DOS path is looked
// up as the program spells its names, in lower case, then as it is written;
// only when neither exists is the folder listed for an entry whose name differs
// in case. A folder that may be searched but not listed serves only those two
// spellings. A part of a link's target is the system's name, taken as written.
Entry findEntry(DiskCalls& calls, int folder, const Part& part, Want want) {
    if (part.kind == Part::Kind::host) return openAs(calls, folder, part.name, want);
    Entry missing = openAs(calls, folder, lowerAscii(part.name), want);
    if (missing.kind != Entry::Kind::missing || missing.error != 0) return missing;
    if (part.name != missing.name) {
        Entry asWritten = openAs(calls, folder, part.name, want);
        if (asWritten.kind != Entry::Kind::missing || asWritten.error != 0) return asWritten;
    }
    std::string match;
    const int error = findByListing(calls, folder, part.name, match);
    if (error != 0 && error != EACCES) {
        missing.error = error;
        return missing;
    }
    if (match.empty()) return missing;  // a file to be created gets the lower-case name
    Entry found = openAs(calls, folder, std::move(match), want);
    // An entry removed since the listing is missing as well.
    return found.kind != Entry::Kind::missing || found.error != 0 ? std::move(found)
                                                                  : std::move(missing);
}

// The target of a link, read from the link's own descriptor; 0 or errno.
int readTarget(DiskCalls& calls, int link, std::string& target) {
    char buffer[PATH_MAX];
    const ssize_t length = again([&] { return calls.readLink(link, buffer, sizeof buffer); });
    if (length < 0) return errno;
    if (static_cast<std::size_t>(length) == sizeof buffer) return ENAMETOOLONG;
    if (length == 0) return ENOENT;
    target.assign(buffer, static_cast<std::size_t>(length));
    return 0;
}

// Takes the exclusive lock of a file without waiting: 0 when it is held, or
// when the file system keeps no locks (ENOLCK, EOPNOTSUPP), which leaves the
// file unlocked rather than unwritable; EWOULDBLOCK when another open file
// holds it; any other errno when the lock failed.
int lockExclusive(DiskCalls& calls, int fd) {
    if (again([&] { return calls.flock(fd, LOCK_EX | LOCK_NB); }) == 0) return 0;
    return errno == ENOLCK || errno == EOPNOTSUPP ? 0 : errno;
}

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

}  // namespace

// A folder that a walk has looked in: its descriptor, held by the walk unless
// it is the top folder, and, once fstat has looked at it, what fstat saw.
struct WalkedFolder {
    Descriptor held;
    int fd = -1;
    struct stat info {};
    bool seen = false;
};

// Where a walk of a path stands: the parts still to walk, the next at the
// back, and the folders looked in so far, the current one at the back.
struct Walk {
    std::vector<Part> parts;
    std::vector<WalkedFolder> folders;
    int turns = 0;  // links followed, and looks taken again
};

// The walk of an open that found every folder but not the file. The create of
// the same path that follows goes on from it, with the name the file would be
// created with, while each folder is as fstat saw it: an entry made, removed or
// renamed since in any of them changes that folder's times. An entry made
// within the same tick of the file system's clock could leave the times as they
// were; it is no different from one made just after the create, which no
// lookup can see either.
struct ResumableWalk {
    std::string path;
    Walk walk;
    Part last;
    std::string name;
};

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
    // The system's memory, short while a file is being opened. A write or a
    // close that runs short of it has lost data: the critical error below.
    case ENOMEM:
        if (!opening) break;
        mapped.result = dosError(DosError::notEnoughMemory);
        return mapped;
    // The disk's own conditions, which DOS reports as critical errors.
    case EROFS: mapped.result = critical(CriticalError::writeProtected); return mapped;
    case EIO: mapped.result = critical(CriticalError::other); return mapped;
    case ENXIO:
    case ENODEV:
        mapped.result = critical(CriticalError::unknownUnit);
        return mapped;
        // A removable medium's own conditions, where the system names them.
#ifdef ENOMEDIUM
    case ENOMEDIUM: mapped.result = critical(CriticalError::driveNotReady); return mapped;
#endif
#ifdef EMEDIUMTYPE
    case EMEDIUMTYPE: mapped.result = critical(CriticalError::unknownMedia); return mapped;
#endif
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
        } else if (step == DiskStep::syncFile || step == DiskStep::closeFile) {
            // Written, but the disk found no room to keep it (a file system that
            // allocates late, a device under it that has filled up).
            mapped.result = dosError(DosError::diskFull);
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
    // with too many open files); a write, sync or close that failed is the
    // critical error "anything else".
    mapped.result = opening ? dosError(DosError::tooManyOpenFiles) : critical(CriticalError::other);
    return mapped;
}

PosixDisk::PosixDisk(const char* topFolder, Waits* waits, DiskCalls& calls)
    : calls_(calls), waits_(waits) {
    topFd_ = again([&] { return calls_.openStart(topFolder); });
    // Told at the first open, as its own condition: a missing folder, the
    // descriptor limit, the system's memory, a failing disk.
    if (topFd_ < 0) topError_ = errno;
}

PosixDisk::~PosixDisk() {
    for (const auto& [handle, open] : handles_) calls_.close(open.fd);
    dropKeptFile();
    keptWalk_.reset();
    if (topFd_ >= 0) calls_.close(topFd_);
}

DiskResult PosixDisk::fail(int error, DiskStep step) {
    const MappedError mapped = mapErrno(error, step);
    if (!mapped.result.ok()) extended_ = mapped.extended;
    return mapped.result;
}

PosixDisk::OpenHandle* PosixDisk::find(std::uint32_t handle) {
    const auto open = handles_.find(handle);
    return open == handles_.end() ? nullptr : &open->second;
}

std::uint32_t PosixDisk::linkOwner() {
    if (!userKnown_) {
        user_ = ::geteuid();
        userKnown_ = true;
    }
    return user_;
}

void PosixDisk::dropKeptWalk() { keptWalk_.reset(); }

void PosixDisk::dropKeptFile() {
    if (!keptFile_) return;
    calls_.close(keptFile_->fd);
    keptFile_.reset();
}

DiskResult PosixDisk::giveHandle(OpenHandle open) {
    const std::uint32_t handle = nextHandle_++;
    handles_[handle] = std::move(open);
    return success(handle);
}

DiskResult PosixDisk::openPath(std::string_view fullPath, Opening how) {
    const DiskStep lastStep = how == Opening::create ? DiskStep::createFile : DiskStep::openFile;

    // A create that follows the open of the same path goes on where the open
    // left off, while every folder that the open walked is unchanged.
    Walk walk;
    Entry known;  // the last part's entry, when the open that left off found it missing
    bool resumed = false;
    if (std::unique_ptr<ResumableWalk> left = std::move(keptWalk_);
        left && how == Opening::create && left->path == fullPath) {
        resumed = true;
        for (const WalkedFolder& folder : left->walk.folders) {
            struct stat now {};
            if (again([&] { return calls_.fstat(folder.fd, &now); }) != 0 ||
                !sameFolderState(folder.info, now)) {
                resumed = false;
                break;
            }
        }
        if (resumed) {
            walk = std::move(left->walk);
            walk.parts.push_back(std::move(left->last));
            known.name = std::move(left->name);
        }
    }
    if (!resumed) {
        // Room for the page's path and a link or two, in one allocation each.
        walk.parts.reserve(kPartsAtOnce);
        walk.folders.reserve(kPartsAtOnce);
        if (!partsOfDosPath(fullPath, walk.parts)) return fail(ENOENT, DiskStep::folderLookup);
        if (topFd_ < 0) return fail(topError_, DiskStep::folderLookup);
        walk.folders.push_back(WalkedFolder{.held = {}, .fd = topFd_});
    }

    // The last part, opened: a regular file is locked before anything can cut
    // it, and a create cuts what it did not make. A file that another run holds
    // is left as it is: the sharing violation. A create is stopped by it as on
    // DOS, through the critical error, whose code the extended error decides.
    auto finish = [&](Descriptor file, const struct stat& info) -> DiskResult {
        FileKind kind = FileKind::other;
        if (S_ISREG(info.st_mode)) {
            kind = FileKind::regular;
            const int locked = lockExclusive(calls_, file.get());
            if (locked == EWOULDBLOCK) {
                extended_ = ExtendedError::sharingViolation;
                return how == Opening::create ? critical(CriticalError::other)
                                              : dosError(DosError::accessDenied);
            }
            if (locked != 0) return fail(locked, lastStep);
            // The descriptor stands at the start of the file.
            if (how == Opening::create && info.st_size != 0 &&
                again([&] { return calls_.ftruncate(file.get(), 0); }) != 0)
                return fail(errno, lastStep);
        } else if (S_ISCHR(info.st_mode)) {
            kind = FileKind::characterDevice;
        }
        // O_NONBLOCK stays: a named pipe or a device that does not take its
        // bytes keeps the write waiting in the run's waits, where the keyboard
        // and the signals can end it, never inside the system; a regular file
        // never waits either way.
        OpenHandle open;
        open.fd = file.release();
        open.kind = kind;
        open.created = how == Opening::create;
        if (open.created) open.path = fullPath;
        return giveHandle(std::move(open));
    };

    while (!walk.parts.empty()) {
        Part part = std::move(walk.parts.back());
        walk.parts.pop_back();
        const bool last = walk.parts.empty();
        const DiskStep step = last ? lastStep : DiskStep::folderLookup;
        const Want want = !last                      ? Want::folder
                          : how == Opening::existing ? Want::writing
                                                     : Want::entry;
        WalkedFolder& folder = walk.folders.back();
        Entry entry = resumed ? std::move(known) : findEntry(calls_, folder.fd, part, want);
        resumed = false;
        if (entry.error != 0) return fail(entry.error, step);

        if (entry.isLink()) {
            const std::uint32_t owner = entry.info.st_uid;
            if (owner != linkOwner() && owner != 0) return fail(EACCES, step);
            if (++walk.turns > kMostLinks) return fail(ELOOP, step);
            std::string target;
            if (const int error = readTarget(calls_, entry.fd.get(), target))
                return fail(error, step);
            if (target.front() == '/') {
                const int root = again([&] { return calls_.openStart("/"); });
                if (root < 0) return fail(errno, step);
                walk.folders.push_back(WalkedFolder{.held = Descriptor(calls_, root), .fd = root});
            }
            pushTarget(target, walk.parts);
            continue;
        }
        if (!last) {
            if (entry.kind == Entry::Kind::missing) return fail(ENOENT, step);
            const bool seen = entry.kind == Entry::Kind::entry;
            if (seen && !S_ISDIR(entry.info.st_mode)) return fail(ENOTDIR, step);
            const int fd = entry.fd.get();
            walk.folders.push_back(WalkedFolder{
                .held = std::move(entry.fd), .fd = fd, .info = entry.info, .seen = seen});
            continue;
        }

        if (how == Opening::existing) {
            if (entry.kind == Entry::Kind::file) return finish(std::move(entry.fd), entry.info);
            if (entry.kind == Entry::Kind::missing) {
                // Kept for the create that follows; a folder that fstat cannot
                // look at keeps nothing, and the create walks again.
                bool seen = true;
                for (WalkedFolder& walked : walk.folders) {
                    if (!walked.seen)
                        walked.seen =
                            again([&] { return calls_.fstat(walked.fd, &walked.info); }) == 0;
                    seen = seen && walked.seen;
                }
                if (seen)
                    keptWalk_.reset(new (std::nothrow)
                                        ResumableWalk{std::string(fullPath), std::move(walk),
                                                      std::move(part), std::move(entry.name)});
                return fail(ENOENT, DiskStep::openFile);
            }
            // The link that the open met was replaced by something else since:
            // it is looked at again.
            if (++walk.turns > kMostLinks) return fail(ELOOP, step);
            walk.parts.push_back(std::move(part));
            continue;
        }

        // A create: the entry as found, or its name when it is missing, opened
        // without following a link.
        Descriptor file(calls_, again([&] {
                            return calls_.openat(folder.fd, entry.name.c_str(),
                                                 kWritingFlags | O_CREAT, 0666);
                        }));
        struct stat info {};
        if (file.valid() && again([&] { return calls_.fstat(file.get(), &info); }) != 0)
            return fail(errno, step);
        const bool asLookedAt =
            file.valid() &&
            (entry.kind == Entry::Kind::missing ||
             (info.st_dev == entry.info.st_dev && info.st_ino == entry.info.st_ino));
        if (!asLookedAt) {
            if (!file.valid() && errno != ELOOP) return fail(errno, step);
            // The entry was replaced since it was looked at, by a link (ELOOP)
            // or by another file: it is looked at again.
            if (++walk.turns > kMostLinks) return fail(ELOOP, step);
            walk.parts.push_back(std::move(part));
            continue;
        }
        return finish(std::move(file), info);
    }
    return fail(ENOENT, lastStep);  // not reached: the last part returns
}

DiskResult PosixDisk::openForWriting(std::string_view fullPath) {
    // The open that follows the close of a file just created, with nothing
    // written: DOS makes a file, closes it and opens it again to write it. The
    // create's own descriptor, locked all along, is the one handed out, so a
    // umask that left the new file without write permission cannot refuse it.
    if (keptFile_ && keptFile_->path == fullPath) {
        OpenHandle open = std::move(*keptFile_);
        keptFile_.reset();
        keptWalk_.reset();
        open.created = false;
        open.path.clear();
        return giveHandle(std::move(open));
    }
    dropKeptFile();
    return openPath(fullPath, Opening::existing);
}

DiskResult PosixDisk::create(std::string_view fullPath) {
    dropKeptFile();
    return openPath(fullPath, Opening::create);
}

DiskResult PosixDisk::write(std::uint32_t handle, const std::uint8_t* bytes, std::uint32_t count) {
    dropKeptWalk();
    dropKeptFile();
    OpenHandle* open = find(handle);
    if (open == nullptr) return fail(EBADF, DiskStep::writeFile);
    open->modified = true;
    const int fd = open->fd;
    if (open->stalled) return success(count);
    if (count == 0) {
        // The cut, where the last write ended.
        if (again([&] { return calls_.ftruncate(fd, open->position); }) == 0) return success(0);
        return fail(errno, DiskStep::cutFile);
    }
    DiskWrites writes(calls_);
    const Written written = writeAll(fd, bytes, count, waits_, Waiting::allowed, writes);
    open->position += static_cast<off_t>(written.count);
    // An interruption ended a wait for room (a named pipe whose reader
    // stalls): what was not taken is dropped. Reported as a short write it would
    // turn into "Disk full" for a disk that is not full. An ending signal ends
    // the run at its next key, or the process after its end; every later write
    // to the file is dropped whole, so that its reader gets the page up to where
    // it stalled and nothing after a gap. Ctrl+C typed meanwhile is the
    // interruption now.
    if (written.abandoned) {
        open->stalled = true;
        DiskResult result = success(count);
        result.abandoned = waits_ == nullptr || waits_->endingSignal() == 0;
        return result;
    }
    // Some bytes are on the disk: that is a short write, whatever stopped it.
    if (written.complete(count) || written.count > 0)
        return success(static_cast<std::uint32_t>(written.count));
    // A write that took nothing and named no error: no room.
    const int error = written.error != 0 ? written.error : ENOSPC;
    return fail(error, open->kind == FileKind::characterDevice ? DiskStep::writeDevice
                                                               : DiskStep::writeFile);
}

DiskResult PosixDisk::close(std::uint32_t handle) {
    dropKeptWalk();
    dropKeptFile();
    const auto found = handles_.find(handle);
    if (found == handles_.end()) return fail(EBADF, DiskStep::closeFile);
    // The handle is gone whatever the close answers.
    OpenHandle open = std::move(found->second);
    handles_.erase(found);
    if (open.created && !open.modified && open.kind == FileKind::regular) {
        keptFile_ = std::move(open);
        return success(0);
    }
    // What was written is on the disk before the close says so. A file system
    // that cannot sync the file (EINVAL) keeps it as it can.
    int syncError = 0;
    if (open.kind == FileKind::regular && open.modified &&
        again([&] { return calls_.fdatasync(open.fd); }) != 0 && errno != EINVAL)
        syncError = errno;
    // Never made again: the descriptor is released even when close() fails (as
    // Linux and the BSDs do), and may be another open's by now.
    const int closed = calls_.close(open.fd);
    const int closeError = errno;
    if (syncError != 0) return fail(syncError, DiskStep::syncFile);
    if (closed != 0) return fail(closeError, DiskStep::closeFile);
    return success(0);
}

bool PosixDisk::isCharacterDevice(std::uint32_t handle) {
    const OpenHandle* open = find(handle);
    return open != nullptr && open->kind == FileKind::characterDevice;
}

bool PosixDisk::setRawMode(std::uint32_t) { return true; }

bool PosixDisk::currentFolder(char drive, std::string& folder) {
    if (lowerAscii(drive) != 'c') return false;
    folder.clear();
    return true;
}

void PosixDisk::diskReset() {
    for (const auto& [handle, open] : handles_) calls_.fsync(open.fd);
}

}  // namespace velmor
