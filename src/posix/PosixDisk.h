#pragma once
// The disk services on the system's files. Drive C: is the working directory the
// program was started in, and the top folder "\" of C: is that directory; no
// other drive exists. DOS names ignore case: an entry spelled as the program
// names it (in lower case: wtools, index.htm) is used first, then one spelled as
// the DOS path writes it; only when neither exists does an entry that differs
// in case stand in, so a folder is listed only when the exact name is missing,
// and a run in a folder of 100,000 entries costs what it costs in an empty one.
// A file that has to be created gets its name in lower case. A DOS path never
// climbs above the top folder (its "." and ".." parts name nothing). Every
// failure of a system call passes through one mapping to the DOS outcome of the
// same meaning; a call that a signal interrupted (EINTR) is made again.
//
// Links are followed only when the user running VELMOR or root owns them (Linux's
// rule for links in shared folders): a link that someone else put on the way
// would make the run write over a file of that someone's choosing. Any other
// link, at any part of the path or of a link's target, is "access denied", and
// nothing is written or created through it. A wtools that is the user's own
// link to a web folder works, as does a link that root made to /dev/null.
//
// The path is walked one part at a time from a folder held open, and the kernel
// never follows a link on its own: each part is opened without following one (a
// folder as a folder to walk from, the last part for writing, with O_NOFOLLOW),
// so a link is refused there and then opened as the entry itself to be looked at
// (the opens of folders and entries are the system's own, in DiskCalls). It is
// judged by its owner before its
// target is read from the very entry that was judged, and a link swapped in
// after the look is met as a link and judged in turn. Links inside a link's
// target are judged the same way; at most 40 are followed for one path.
//
// A page that does not exist yet is opened, created, closed and opened again.
// The path is walked once for all of it: the open that finds no file keeps the
// folders it walked, each with its state as fstat saw it, and the create that
// follows goes on from there while every one of them is unchanged (an entry
// added, removed or renamed changes a folder's modification and change times).
// The descriptor that the create gave is the one that the open after the close
// hands out, so no umask can make the page unwritable for the run that made it;
// it stays open, and locked, until that open or the next other call.
//
// A page that is a regular file is locked (exclusive, without waiting) when it
// is opened or created, before anything can cut it, and stays locked until it
// is closed. A page that another run holds is the sharing violation
// ("Permission denied") and is left as it is. A character device (a link to
// /dev/null) is never locked: any number of runs may write to it. A regular
// file is synced (fdatasync) before it is closed, so a disk that cannot keep
// what it took is reported at the close rather than lost after the run.
//
// Handles are numbers of this class's own, never reused while it lives, so a
// handle that was closed (and is closed once more after a critical error) can
// never name a descriptor opened since.
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/DiskServices.h"
#include "posix/DiskCalls.h"

namespace velmor {

class Waits;

// What a failed system call was doing, which decides how its errno reads.
enum class DiskStep : std::uint8_t {
    folderLookup,  // finding a folder of the path
    openFile,      // opening the last part (openForWriting)
    createFile,    // creating the last part
    writeFile,
    writeDevice,  // writing to a character device
    cutFile,      // the zero-length write
    syncFile,     // keeping a file's data on the disk before its close
    closeFile,
};

struct MappedError {
    DiskResult result;
    ExtendedError extended = ExtendedError::none;
};

// The one errno-to-DOS mapping of the disk services.
MappedError mapErrno(int error, DiskStep step);

// A walk of a path that an open left off at its missing last part.
struct ResumableWalk;

class PosixDisk final : public DiskServices {
public:
    // Drive C: is the directory given (the working directory by default),
    // opened here and held, so that nothing done later can move it. waits:
    // where a write that finds no room waits (a named pipe whose reader
    // stalls); nullptr: in a plain poll.
    explicit PosixDisk(const char* topFolder = ".", Waits* waits = nullptr,
                       DiskCalls& calls = DiskCalls::system());
    ~PosixDisk() override;
    PosixDisk(const PosixDisk&) = delete;
    PosixDisk& operator=(const PosixDisk&) = delete;

    DiskResult openForWriting(std::string_view fullPath) override;
    DiskResult create(std::string_view fullPath) override;
    DiskResult write(std::uint32_t handle, const std::uint8_t* bytes, std::uint32_t count) override;
    DiskResult close(std::uint32_t handle) override;
    ExtendedError extendedError() override { return extended_; }
    bool isCharacterDevice(std::uint32_t handle) override;
    bool setRawMode(std::uint32_t handle) override;
    char currentDrive() override { return 'C'; }
    bool currentFolder(char drive, std::string& folder) override;
    void diskReset() override;

private:
    enum class Opening : std::uint8_t { existing, create };
    enum class FileKind : std::uint8_t { regular, characterDevice, other };
    struct OpenHandle {
        int fd = -1;
        FileKind kind = FileKind::other;
        off_t position = 0;     // where the next write lands: every move was a write of ours
        bool created = false;   // made by create
        bool modified = false;  // written or cut: its data is synced before the close
        // A wait for room was ended (a named pipe whose reader stalls): nothing more
        // is written to it, so that what reached it stays whole, without a hole.
        bool stalled = false;
        std::string path;  // the full path of a created file
    };

    DiskResult openPath(std::string_view fullPath, Opening how);
    DiskResult giveHandle(OpenHandle open);
    DiskResult fail(int error, DiskStep step);
    OpenHandle* find(std::uint32_t handle);
    // The user whose links are followed, besides root: the effective user,
    // asked when the first link is met.
    std::uint32_t linkOwner();
    // What a call that is not the one it was kept for leaves behind.
    void dropKeptWalk();
    void dropKeptFile();

    DiskCalls& calls_;
    int topFd_ = -1;    // the top folder of C:
    int topError_ = 0;  // errno when the top folder could not be opened
    std::uint32_t user_ = 0;
    bool userKnown_ = false;
    std::map<std::uint32_t, OpenHandle> handles_;  // any other handle is invalid
    std::uint32_t nextHandle_ = 5;                 // 0 to 4 would be the standard handles
    ExtendedError extended_ = ExtendedError::none;
    Waits* waits_;
    std::unique_ptr<ResumableWalk> keptWalk_;  // the last open's, when it found no file
    // A created file whose handle was closed before anything was written
    // through it, kept (and locked) for the open of the same path that follows.
    std::optional<OpenHandle> keptFile_;
};

}  // namespace velmor
