#pragma once
// The disk services on Linux files. Drive C: is the working directory the
// program was started in, and the top folder "\" of C: is that directory; no
// other drive exists. Each part of a DOS path is matched against the existing
// entries without regard to case; a file that has to be created gets its name in
// lower case. Every failure of a system call passes through one mapping to the
// DOS outcome of the same meaning.
//
// A DOS path never climbs above the top folder (its ".." parts are refused).
// Symbolic links are the user's own arrangement of the folder and are followed
// as any program follows them (a wtools that links to a web folder works). Two
// stricter resolutions are available for callers that want them: links followed
// only while they stay inside, or no links at all.
//
// Handles are numbers of this class's own, never reused while it lives, so a
// handle that was closed (and is closed once more after a critical error) can
// never name a descriptor opened since.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "platform/DiskServices.h"

namespace velmor {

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

struct MappedError {
    DiskResult result;
    ExtendedError extended = ExtendedError::none;
};

// The one errno-to-DOS mapping of the disk services.
MappedError mapErrno(int error, DiskStep step);

// How a path is kept below the top folder.
enum class Confinement : std::uint8_t {
    followLinks,  // links are followed wherever they lead
    automatic,    // `beneath` where the kernel offers it, else `noLinks`
    beneath,      // the kernel follows links that stay inside (openat2, RESOLVE_BENEATH)
    noLinks,      // no link is followed, each part is opened in turn
};

class PosixDisk final : public DiskServices {
public:
    // Drive C: is the directory given (the working directory by default).
    // `beneath` needs a kernel that offers it; without one, no link is followed
    // (confinement() tells which is in force).
    explicit PosixDisk(const char* topFolder = ".",
                       Confinement confinement = Confinement::followLinks);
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

    Confinement confinement() const { return confinement_; }

private:
    // A DOS path resolved to a name relative to the top folder.
    struct Resolved {
        bool ok = false;
        DiskResult failure;    // when !ok
        std::string relative;  // "wtools/index.htm"
    };
    struct OpenHandle {
        int fd = -1;
        bool characterDevice = false;
    };
    struct Listing {
        bool found = false;
        std::string match;
        int error = 0;  // errno when the folder could not be listed
    };

    Resolved resolve(std::string_view fullPath);
    DiskResult openResolved(std::string_view fullPath, DiskStep step, int flags);
    DiskResult fail(int error, DiskStep step);
    // Opens a name relative to the top folder without leaving it; -1 with errno
    // set otherwise (EXDEV: the name leads out of drive C:).
    int openInside(const std::string& relative, int flags) const;
    int openWithoutLinks(const std::string& relative, int flags) const;
    Listing findEntry(const std::string& folder, std::string_view part) const;
    bool existsInside(const std::string& relative) const;
    const OpenHandle* find(std::uint32_t handle) const;

    int topFd_ = -1;  // the top folder of C:, held open so a later chdir cannot move it
    Confinement confinement_ = Confinement::noLinks;
    std::map<std::uint32_t, OpenHandle> handles_;  // any other handle is invalid
    std::uint32_t nextHandle_ = 5;                 // 0 to 4 would be the standard handles
    ExtendedError extended_ = ExtendedError::none;
};

}  // namespace velmor
