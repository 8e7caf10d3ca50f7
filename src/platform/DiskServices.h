#pragma once
// The file services of the disk operating system, with its outcomes: a result or
// an error number, the extended error behind an access denial, and the critical
// errors that a real disk reports out of turn (here: as part of the result).
//
// Paths are full DOS path names such as "C:\WTOOLS\INDEX.HTM". How they map onto
// the host's files is the implementation's matter.
#include <cstdint>
#include <string>
#include <string_view>

namespace velmor {

enum class DosError : std::uint8_t {
    none = 0,
    fileNotFound = 2,
    pathNotFound = 3,
    tooManyOpenFiles = 4,
    accessDenied = 5,
    invalidHandle = 6,
    notEnoughMemory = 8,  // the system had no memory for the call
    invalidDrive = 15,
    diskFull = 0x27,  // a close: the disk had no room to keep what was written
};

// The extended error of the last call that failed with accessDenied.
enum class ExtendedError : std::uint8_t {
    none = 0,  // no extended error available
    accessDenied = 0x05,
    sharingViolation = 0x20,
    lockViolation = 0x21,
    cannotMakeEntry = 0x52,
};

// Critical errors (the system's critical-error interrupt on a PC).
enum class CriticalError : std::uint8_t {
    none,
    writeProtected,
    unknownUnit,
    driveNotReady,
    unknownMedia,
    writeFault,
    outOfPaper,
    other,
};

struct DiskResult {
    DosError error = DosError::none;
    CriticalError critical = CriticalError::none;
    std::uint32_t value = 0;  // the handle of open and create, the count of write
    // A write that waited for room (a named pipe whose reader stalls) was ended
    // by Ctrl+C typed meanwhile: what was not taken is dropped, and the file is
    // not to be waited on again. (One that an ending signal ended reports the
    // whole count: the signal ends the run by itself.)
    bool abandoned = false;
    bool ok() const { return error == DosError::none && critical == CriticalError::none; }
};

class DiskServices {
public:
    virtual ~DiskServices() = default;

    // Opens an existing file for writing only (compatibility sharing mode). Does
    // not cut it.
    virtual DiskResult openForWriting(std::string_view fullPath) = 0;
    // Creates an ordinary empty file (cutting an existing one) and opens it.
    virtual DiskResult create(std::string_view fullPath) = 0;
    // Writes `count` bytes at the current position. A count of 0 cuts the file
    // there. A short write is reported as success with the smaller count.
    virtual DiskResult write(std::uint32_t handle, const std::uint8_t* bytes,
                             std::uint32_t count) = 0;
    // Writes out what the system still holds of the file, then closes it.
    // diskFull: the disk had no room to keep what was written; the file keeps
    // what it could, and is closed.
    virtual DiskResult close(std::uint32_t handle) = 0;
    // The extended error of the last failed call.
    virtual ExtendedError extendedError() = 0;
    // Device information of a handle: whether it leads to a character device.
    virtual bool isCharacterDevice(std::uint32_t handle) = 0;
    // Switches a character device to raw mode; false when refused.
    virtual bool setRawMode(std::uint32_t handle) = 0;
    // The current drive, as a letter 'A' to 'Z'.
    virtual char currentDrive() = 0;
    // The current folder of a drive, without drive and leading backslash ("" at
    // the top folder); false when there is no such drive.
    virtual bool currentFolder(char drive, std::string& folder) = 0;
    // Flushes the system's disk buffers.
    virtual void diskReset() = 0;
};

}  // namespace velmor
