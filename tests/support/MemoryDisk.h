#pragma once
// An in-memory double of the disk services: files and folders kept under their
// full DOS path names, every call recorded, and failures that a test plans for
// a chosen call.
//
// Names are matched without regard to case and to which separator was written
// ("c:/wtools\Index.htm" is "C:\WTOOLS\INDEX.HTM"). Drive C: exists with its top
// folder "C:\" as the current folder; no other drive exists unless a test adds
// one with setCurrentFolder.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/DiskServices.h"

namespace velmor {

enum class DiskCall : std::uint8_t {
    open,
    create,
    write,
    close,
    extendedError,
    isCharacterDevice,
    setRawMode,
    currentDrive,
    currentFolder,
    diskReset,
};

struct RecordedCall {
    DiskCall call;
    std::string path{};        // open and create
    std::uint32_t handle = 0;  // write and close; the handle given for open and create
    std::uint32_t size = 0;    // write: the count asked for
};

class MemoryDisk final : public DiskServices {
public:
    MemoryDisk();

    // The disk's contents. A file or folder needs its folder to exist.
    void addFolder(std::string_view path);
    void addFile(std::string_view path, std::string_view bytes = {});
    void makeReadOnly(std::string_view path);
    // A name that the system resolves to one of its character devices.
    void addCharacterDevice(std::string_view path);
    void refuseRawMode() { rawModeRefused_ = true; }
    void setCurrentDrive(char drive) { currentDrive_ = drive; }
    // Adds the drive if it is not there; `folder` as currentFolder gives it.
    void setCurrentFolder(char drive, std::string_view folder);

    // The next call of that kind (after `skip` that succeed) fails with the
    // error, or with the critical error, and makes `extended` the extended error.
    // A failed call changes nothing: a close that fails leaves the handle open,
    // except one that fails with diskFull, which has closed it.
    void failCall(DiskCall call, DosError error, ExtendedError extended = ExtendedError::none,
                  int skip = 0);
    void failCallCritically(DiskCall call, CriticalError critical,
                            ExtendedError extended = ExtendedError::none, int skip = 0);
    // The disk is full after this many more bytes: a write beyond is short.
    void acceptOnly(std::uint32_t bytes) { bytesLeft_ = bytes; }
    // A named pipe whose reader stalls after this many more bytes: the write that
    // would pass them waits, and Ctrl+C typed meanwhile abandons it (the rest of its
    // block is dropped).
    void stallAfter(std::uint32_t bytes) {
        bytesLeft_ = bytes;
        abandonWhenFull_ = true;
    }

    bool fileExists(std::string_view path) const;
    bool folderExists(std::string_view path) const;
    // The bytes of a file ("" when there is none), or what a device received.
    std::string contents(std::string_view path) const;

    const std::vector<RecordedCall>& calls() const { return calls_; }
    void forgetCalls() { calls_.clear(); }
    int count(DiskCall call) const;
    // The counts of the writes that were not cuts, in order.
    std::vector<std::uint32_t> writeSizes() const;
    int cuts() const;
    int openHandles() const { return static_cast<int>(handles_.size()); }

    // DiskServices.
    DiskResult openForWriting(std::string_view fullPath) override;
    DiskResult create(std::string_view fullPath) override;
    DiskResult write(std::uint32_t handle, const std::uint8_t* bytes, std::uint32_t count) override;
    DiskResult close(std::uint32_t handle) override;
    ExtendedError extendedError() override;
    bool isCharacterDevice(std::uint32_t handle) override;
    bool setRawMode(std::uint32_t handle) override;
    char currentDrive() override;
    bool currentFolder(char drive, std::string& folder) override;
    void diskReset() override;

private:
    struct Handle {
        std::string path;
        std::size_t position = 0;
        bool device = false;
    };
    struct PlannedFailure {
        DiskCall call;
        int skip;
        DiskResult result;
        ExtendedError extended;
    };

    static std::string canonical(std::string_view path);
    static std::string folderOf(const std::string& path);
    // The planned failure for this call, if one is due; it is used up.
    bool plannedFailure(DiskCall call, DiskResult& result);
    DiskResult refuse(DosError error, ExtendedError extended);
    // The checks that open and create share; `result` is set when one fails.
    bool refusedName(const std::string& path, DiskResult& result);
    // A new handle for the open or create just recorded.
    DiskResult giveHandle(const std::string& path);
    // What open and create do first: the call is recorded, then a planned
    // failure, a device (a handle at once) or a refused name decides, if any.
    std::optional<DiskResult> openingDecided(DiskCall call, const std::string& path);

    std::map<std::string, std::string> files_;
    std::set<std::string> folders_;
    std::set<std::string> readOnly_;
    std::set<std::string> devices_;
    std::map<std::string, std::string> deviceOutput_;
    std::map<char, std::string> currentFolders_;
    char currentDrive_ = 'C';
    bool rawModeRefused_ = false;
    std::uint32_t bytesLeft_ = UINT32_MAX;
    bool abandonWhenFull_ = false;

    std::map<std::uint32_t, Handle> handles_;
    std::uint32_t nextHandle_ = 5;  // 0 to 4 are the standard handles
    ExtendedError lastExtended_ = ExtendedError::none;
    std::vector<PlannedFailure> planned_;
    std::vector<RecordedCall> calls_;
};

}  // namespace velmor
