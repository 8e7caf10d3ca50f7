#pragma once
// The disk services on Linux files. Drive C: is the working directory the
// program was started in, and the top folder "\" of C: is that directory; no
// other drive exists. Each part of a DOS path is matched against the existing
// entries without regard to case; a file that has to be created gets its name in
// lower case. Every failure of a system call passes through one mapping to the
// DOS outcome of the same meaning.
#include <cstdint>
#include <set>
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
    cutFile,       // the zero-length write
    closeFile,
};

struct MappedError {
    DiskResult result;
    ExtendedError extended = ExtendedError::none;
};

// The one errno-to-DOS mapping of the disk services.
MappedError mapErrno(int error, DiskStep step);

class PosixDisk final : public DiskServices {
public:
    // Drive C: is the directory given (the working directory by default).
    explicit PosixDisk(const char* topFolder = ".");
    ~PosixDisk() override;
    PosixDisk(const PosixDisk&) = delete;
    PosixDisk& operator=(const PosixDisk&) = delete;

    DiskResult openForWriting(std::string_view fullPath) override;
    DiskResult create(std::string_view fullPath) override;
    DiskResult write(std::uint32_t handle, const std::uint8_t* bytes,
                     std::uint32_t count) override;
    DiskResult close(std::uint32_t handle) override;
    ExtendedError extendedError() override { return extended_; }
    bool isCharacterDevice(std::uint32_t handle) override;
    bool setRawMode(std::uint32_t handle) override;
    char currentDrive() override { return 'C'; }
    bool currentFolder(char drive, std::string& folder) override;
    void diskReset() override;

private:
    // A DOS path resolved to a name relative to the top folder.
    struct Resolved {
        bool ok = false;
        DiskResult failure;         // when !ok
        std::string relative;       // "wtools/index.htm"
    };
    Resolved resolve(std::string_view fullPath);
    DiskResult openResolved(std::string_view fullPath, DiskStep step, int flags);
    DiskResult fail(int error, DiskStep step);
    bool owns(std::uint32_t handle) const { return handles_.count(handle) != 0; }

    int topFd_ = -1;  // the top folder of C:, held open so a later chdir cannot move it
    std::set<std::uint32_t> handles_;  // open handles; any other handle is invalid
    ExtendedError extended_ = ExtendedError::none;
};

}  // namespace velmor
