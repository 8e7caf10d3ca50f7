#pragma once
// The disk services on Linux files. Drive C: is the working directory the
// program was started in, and the top folder "\" of C: is that directory; no
// other drive exists. DOS names ignore case: an entry spelled as the program
// names it (in lower case: wtools, index.htm) is used first, then one spelled as
// the DOS path writes it; only when neither exists does an entry that differs
// in case stand in, so a folder is listed only when the exact name is missing,
// and a run in a folder of 100,000 entries costs what it costs in an empty one.
// What a listing found is trusted while the folder is unchanged, so the create
// that follows the open of a page that does not exist yet lists no folder again.
// A file that has to be created gets its name in lower case. A DOS path never
// climbs above the top folder (its "." and ".." parts name nothing). Every
// failure of a system call passes through one mapping to the DOS outcome of the
// same meaning.
//
// Links are followed only when the user running VELMOR or root owns them (the
// kernel's rule for shared folders): a link that someone else put on the way
// would make the run write over a file of that someone's choosing. Any other
// link, at any part of the path or of a link's target, is "access denied", and
// nothing is written or created through it. A wtools that is the user's own
// link to a web folder works, as does a link that root made to /dev/null.
//
// The path is walked one part at a time from a folder held open, and the kernel
// never follows a link on its own: each part is opened as the entry itself, a
// link is judged by its owner before its target is read from the very entry that
// was judged, and the last part is opened without following a link, so a link
// swapped in after the look is met as a link and judged in turn. Links inside a
// link's target are judged the same way; at most 40 are followed for one path.
//
// A page that is a regular file is locked (exclusive, without waiting) when it
// is opened or created, before anything can cut it, and stays locked until it
// is closed. A page that another run holds is the sharing violation
// ("Permission denied") and is left as it is. A character device (a link to
// /dev/null) is never locked: any number of runs may write to it.
//
// Handles are numbers of this class's own, never reused while it lives, so a
// handle that was closed (and is closed once more after a critical error) can
// never name a descriptor opened since.
#include <sys/stat.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/DiskServices.h"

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
    closeFile,
};

// What a listing of a folder found for a part: the folder as fstat saw it just
// before the listing, the part, and the entry that matched it. Adding, removing
// or renaming an entry changes a folder's modification and change times.
struct Listing {
    struct stat folder {};
    std::string part;
    std::string match;  // empty: no entry matched
};

struct MappedError {
    DiskResult result;
    ExtendedError extended = ExtendedError::none;
};

// The one errno-to-DOS mapping of the disk services.
MappedError mapErrno(int error, DiskStep step);

class PosixDisk final : public DiskServices {
public:
    // Drive C: is the directory given (the working directory by default). The
    // user running VELMOR is the effective user at this moment.
    // waits: where a write that finds no room waits (a named pipe whose reader
    // stalls); nullptr: in a plain poll.
    explicit PosixDisk(const char* topFolder = ".", Waits* waits = nullptr);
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
    struct OpenHandle {
        int fd = -1;
        bool characterDevice = false;
    };

    DiskResult openPath(std::string_view fullPath, Opening how);
    DiskResult fail(int error, DiskStep step);
    const OpenHandle* find(std::uint32_t handle) const;

    int topFd_ = -1;          // the top folder of C:, held open so a later chdir cannot move it
    std::uint32_t user_ = 0;  // the user whose links are followed, besides root's
    std::map<std::uint32_t, OpenHandle> handles_;  // any other handle is invalid
    std::uint32_t nextHandle_ = 5;                 // 0 to 4 would be the standard handles
    ExtendedError extended_ = ExtendedError::none;
    Waits* waits_;
    std::vector<Listing> listings_;  // the last few, the latest at the back
};

}  // namespace velmor
