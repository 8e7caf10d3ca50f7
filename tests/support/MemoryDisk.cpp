/*
 * Answers disk calls from maps and sets keyed by canonical path. A test sets up names and failures
 * first. Each service call then adds its record to calls_ before anything is decided, so refused
 * calls are counted too. Open, create, write and close next look for a planned failure, and only
 * then at the disk's own state. Open and create hand out a handle that write and close look up,
 * and the byte allowance in bytesLeft_ is shared by all handles. A failure leaves its extended
 * error in lastExtended_ for a later extendedError call.
 */
#include "support/MemoryDisk.h"

#include <algorithm>

namespace velmor {

MemoryDisk::MemoryDisk() { setCurrentFolder('C', ""); }

std::string MemoryDisk::canonical(std::string_view path) {
    // Only ASCII letters are folded and one closing separator is dropped: "c:/wtools/" becomes
    // "C:\WTOOLS", while "c:/" is three characters long and stays "C:\".
    std::string result;
    for (char c : path) {
        if (c == '/') c = '\\';
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        result += c;
    }
    // A folder is kept without its closing separator, except a drive's top.
    if (result.size() > 3 && result.back() == '\\') result.pop_back();
    return result;
}

std::string MemoryDisk::folderOf(const std::string& path) {
    const std::size_t last = path.rfind('\\');
    if (last == std::string::npos) return {};
    // The separator is kept only for a drive's top, to match how folders_ stores it:
    // "C:\WTOOLS\INDEX.HTM" has its last one at 9 and gives "C:\WTOOLS"; "C:\A.TXT" has it at 2
    // and gives "C:\".
    return path.substr(0, std::max<std::size_t>(last, 3));
}

void MemoryDisk::addFolder(std::string_view path) { folders_.insert(canonical(path)); }

void MemoryDisk::addFile(std::string_view path, std::string_view bytes) {
    files_[canonical(path)] = std::string(bytes);
}

void MemoryDisk::makeReadOnly(std::string_view path) { readOnly_.insert(canonical(path)); }

void MemoryDisk::addCharacterDevice(std::string_view path) { devices_.insert(canonical(path)); }

void MemoryDisk::setCurrentFolder(char drive, std::string_view folder) {
    currentFolders_[drive] = std::string(folder);
    // Only the drive's top is added; `folder` itself needs addFolder. The letter is used as given,
    // so it must be upper case to match canonical paths.
    folders_.insert(std::string(1, drive) + ":\\");
}

void MemoryDisk::failCall(DiskCall call, DosError error, ExtendedError extended, int skip) {
    DiskResult result;
    result.error = error;
    planned_.push_back({call, skip, result, extended});
}

void MemoryDisk::failCallCritically(DiskCall call, CriticalError critical, ExtendedError extended,
                                    int skip) {
    DiskResult result;
    result.critical = critical;
    planned_.push_back({call, skip, result, extended});
}

bool MemoryDisk::plannedFailure(DiskCall call, DiskResult& result) {
    // Only the oldest plan for this kind of call is looked at, so a later one starts counting its
    // skips once the first is used up. With plans for write of skip 1 and then skip 0, the first
    // write passes and the second and third fail.
    auto planned = std::find_if(planned_.begin(), planned_.end(),
                                [call](const PlannedFailure& p) { return p.call == call; });
    if (planned == planned_.end()) return false;
    if (planned->skip > 0) {
        --planned->skip;
        return false;
    }
    // The plan is copied out before erase, which invalidates the iterator.
    result = planned->result;
    lastExtended_ = planned->extended;
    planned_.erase(planned);
    return true;
}

DiskResult MemoryDisk::refuse(DosError error, ExtendedError extended) {
    // Later successes do not reset this, so extendedError reports the latest failure however many
    // calls follow it.
    lastExtended_ = extended;
    DiskResult result;
    result.error = error;
    return result;
}

bool MemoryDisk::fileExists(std::string_view path) const {
    return files_.count(canonical(path)) != 0;
}

bool MemoryDisk::folderExists(std::string_view path) const {
    return folders_.count(canonical(path)) != 0;
}

std::string MemoryDisk::contents(std::string_view path) const {
    const std::string key = canonical(path);
    if (auto file = files_.find(key); file != files_.end()) return file->second;
    if (auto device = deviceOutput_.find(key); device != deviceOutput_.end()) return device->second;
    return {};
}

int MemoryDisk::count(DiskCall call) const {
    return static_cast<int>(std::count_if(
        calls_.begin(), calls_.end(), [call](const RecordedCall& c) { return c.call == call; }));
}

std::vector<std::uint32_t> MemoryDisk::writeSizes() const {
    std::vector<std::uint32_t> sizes;
    for (const RecordedCall& c : calls_)
        if (c.call == DiskCall::write && c.size != 0) sizes.push_back(c.size);
    return sizes;
}

int MemoryDisk::cuts() const {
    return static_cast<int>(std::count_if(calls_.begin(), calls_.end(), [](const RecordedCall& c) {
        return c.call == DiskCall::write && c.size == 0;
    }));
}

bool MemoryDisk::refusedName(const std::string& path, DiskResult& result) {
    // The folder is checked first, so a name in a missing folder gives pathNotFound even if it is
    // marked read-only. `path` must be canonical already.
    if (folders_.count(folderOf(path)) == 0) {
        result = refuse(DosError::pathNotFound, ExtendedError::none);
        return true;
    }
    if (folders_.count(path) != 0 || readOnly_.count(path) != 0) {
        result = refuse(DosError::accessDenied, ExtendedError::accessDenied);
        return true;
    }
    return false;
}

DiskResult MemoryDisk::giveHandle(const std::string& path) {
    // Numbers are not reused, so a handle that was closed stays unknown to write and close.
    const std::uint32_t handle = nextHandle_++;
    handles_[handle] = Handle{path, 0, devices_.count(path) != 0};
    // Relies on the caller having pushed its own record last; another record in between would
    // receive the handle instead.
    calls_.back().handle = handle;
    DiskResult result;
    result.value = handle;
    return result;
}

std::optional<DiskResult> MemoryDisk::openingDecided(DiskCall call, const std::string& path) {
    calls_.push_back({call, path});
    DiskResult result;
    if (plannedFailure(call, result)) return result;
    // Devices come before the name checks, so a device needs no existing folder.
    if (devices_.count(path) != 0) return giveHandle(path);
    if (refusedName(path, result)) return result;
    return std::nullopt;
}

DiskResult MemoryDisk::openForWriting(std::string_view fullPath) {
    const std::string path = canonical(fullPath);
    if (const auto decided = openingDecided(DiskCall::open, path)) return *decided;
    if (files_.count(path) == 0) return refuse(DosError::fileNotFound, ExtendedError::none);
    // The contents stay as they are and writing starts at position 0, over the old bytes.
    return giveHandle(path);
}

DiskResult MemoryDisk::create(std::string_view fullPath) {
    const std::string path = canonical(fullPath);
    if (const auto decided = openingDecided(DiskCall::create, path)) return *decided;
    // Reached only when nothing refused the call, so a failed create keeps the old contents.
    files_[path].clear();
    return giveHandle(path);
}

DiskResult MemoryDisk::write(std::uint32_t handle, const std::uint8_t* bytes, std::uint32_t count) {
    calls_.push_back({DiskCall::write, {}, handle, count});
    DiskResult result;
    if (plannedFailure(DiskCall::write, result)) return result;
    auto open = handles_.find(handle);
    if (open == handles_.end()) return refuse(DosError::invalidHandle, ExtendedError::none);
    Handle& h = open->second;

    if (h.device) {
        const std::uint32_t accepted = std::min(count, bytesLeft_);
        bytesLeft_ -= accepted;
        deviceOutput_[h.path].append(reinterpret_cast<const char*>(bytes), accepted);
        result.value = accepted;
        return result;
    }
    std::string& file = files_[h.path];
    if (count == 0) {
        // A write of no bytes sets the file's length to the handle's position: after 4 bytes
        // written over a file of 10, it leaves 4.
        file.resize(h.position);
        return result;
    }
    const std::uint32_t accepted = std::min(count, bytesLeft_);
    bytesLeft_ -= accepted;
    // The file only grows here; old bytes beyond the written range remain until a cut.
    if (file.size() < h.position + accepted) file.resize(h.position + accepted);
    std::copy(bytes, bytes + accepted, file.begin() + static_cast<std::ptrdiff_t>(h.position));
    h.position += accepted;
    result.value = accepted;
    if (accepted < count && abandonWhenFull_) {
        // An abandoned write reports the full count though the rest was dropped: after
        // stallAfter(3), a write of 5 stores 3 bytes and gives 5. After acceptOnly(3) the same
        // write gives 3.
        result.value = count;
        result.abandoned = true;
    }
    return result;
}

DiskResult MemoryDisk::close(std::uint32_t handle) {
    calls_.push_back({DiskCall::close, {}, handle});
    DiskResult result;
    if (plannedFailure(DiskCall::close, result)) {
        // A disk that could not keep what was written has closed the file
        // all the same.
        if (result.error == DosError::diskFull) handles_.erase(handle);
        return result;
    }
    if (handles_.erase(handle) == 0) return refuse(DosError::invalidHandle, ExtendedError::none);
    return result;
}

ExtendedError MemoryDisk::extendedError() {
    calls_.push_back({DiskCall::extendedError});
    return lastExtended_;
}

bool MemoryDisk::isCharacterDevice(std::uint32_t handle) {
    calls_.push_back({DiskCall::isCharacterDevice, {}, handle});
    auto open = handles_.find(handle);
    return open != handles_.end() && open->second.device;
}

bool MemoryDisk::setRawMode(std::uint32_t handle) {
    calls_.push_back({DiskCall::setRawMode, {}, handle});
    return !rawModeRefused_;
}

char MemoryDisk::currentDrive() {
    calls_.push_back({DiskCall::currentDrive});
    return currentDrive_;
}

bool MemoryDisk::currentFolder(char drive, std::string& folder) {
    calls_.push_back({DiskCall::currentFolder});
    auto known = currentFolders_.find(drive);
    // `folder` is left untouched for an unknown drive.
    if (known == currentFolders_.end()) return false;
    folder = known->second;
    return true;
}

void MemoryDisk::diskReset() { calls_.push_back({DiskCall::diskReset}); }

}  // namespace velmor
