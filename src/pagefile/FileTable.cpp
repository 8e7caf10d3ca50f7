// File numbers and their channels: opening a file for output, the 512-byte block
// and the moments it is written, the print operation's destination, and closing.
//
// Critical errors. On a PC the disk system reports them out of turn, through its
// critical-error interrupt, and the system's handler then closes the handle or
// frees the number whose close was interrupted before it raises its code.
// The disk services here report them as part of a call's result instead, so the
// same clean-up is done right where the result is looked at, and nothing has to
// be recorded for a handler. A close that a critical error interrupted is taken
// to have left the handle open (as an abandoned call would), so the handle is
// closed once more, and the outcome of that second close is not looked at.
#include "pagefile/FileTable.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <new>
#include <utility>

#include "runend/RunEnd.h"

namespace velmor {
namespace {

constexpr std::uint8_t kEndOfFileByte = 0x1A;

bool inNumberRange(int number) {
    return number >= FileTable::kLowestNumber && number <= FileTable::kHighestNumber;
}

// Another program holds the file, or a part of it.
bool isSharingConflict(ExtendedError extended) {
    return extended == ExtendedError::sharingViolation || extended == ExtendedError::lockViolation;
}

// The code of a critical error, tested in this order.
ErrorCode criticalErrorCode(DiskServices& disk, CriticalError critical) {
    if (isSharingConflict(disk.extendedError())) return error::permissionDenied;
    switch (critical) {
    case CriticalError::writeProtected:
        // The system's disk buffers are flushed first. A second critical
        // error during the flush is ignored, so this always returns.
        disk.diskReset();
        return error::permissionDenied;
    case CriticalError::unknownUnit: return error::deviceUnavailable;
    case CriticalError::outOfPaper: return error::outOfPaper;
    case CriticalError::writeFault: return error::deviceFault;
    case CriticalError::driveNotReady: return error::diskNotReady;
    case CriticalError::unknownMedia: return error::diskMediaError;
    case CriticalError::other:
    case CriticalError::none:  // not a critical error: a bug of the caller
        break;
    }
    return error::deviceIoError;
}

[[noreturn]] void raiseCriticalError(DiskServices& disk, CriticalError critical) {
    raiseError(criticalErrorCode(disk, critical));
}

// An access denial (and any other refusal of a write or a close) is judged by
// the extended error: a sharing or lock violation is 70, anything else 75.
ErrorCode accessErrorCode(DiskServices& disk) {
    return isSharingConflict(disk.extendedError()) ? error::permissionDenied
                                                   : error::pathFileAccessError;
}

// What became of a close. A critical error that interrupts it is judged at once
// (the extended error belongs to that call), and the handle is then closed once
// more; a refusal is judged as an access denial.
struct CloseOutcome {
    ErrorCode code = 0;  // 0: closed
    bool critical = false;
};

CloseOutcome closeHandle(DiskServices& disk, std::uint32_t handle) {
    const DiskResult closed = disk.close(handle);
    if (closed.critical != CriticalError::none) {
        const ErrorCode code = criticalErrorCode(disk, closed.critical);
        disk.close(handle);
        return {code, true};
    }
    // A disk that had no room to keep what was written is full, as a short
    // block write says.
    if (closed.error == DosError::diskFull) return {error::diskFull, false};
    if (closed.error != DosError::none) return {accessErrorCode(disk), false};
    return {};
}

// Two full path names name the same file when they differ only in which
// separator was written.
bool sameFullPath(std::string_view left, std::string_view right) {
    auto normal = [](char c) { return c == '/' ? '\\' : c; };
    return std::equal(left.begin(), left.end(), right.begin(), right.end(),
                      [&](char a, char b) { return normal(a) == normal(b); });
}

// Opens the existing file for writing; a missing one is created, its new handle
// closed at once and the file opened again. Returns the handle.
std::uint32_t openForOutput(DiskServices& disk, const std::string& path) {
    const DiskResult opened = disk.openForWriting(path);
    if (opened.critical != CriticalError::none) raiseCriticalError(disk, opened.critical);
    switch (opened.error) {
    case DosError::none: return opened.value;
    case DosError::pathNotFound: raiseError(error::pathNotFound);
    case DosError::fileNotFound: break;
    case DosError::accessDenied: raiseError(accessErrorCode(disk));
    case DosError::notEnoughMemory: raiseError(error::outOfMemory);
    case DosError::tooManyOpenFiles:
    case DosError::invalidHandle:
    case DosError::invalidDrive:
    case DosError::diskFull: raiseError(error::tooManyFiles);
    }

    const DiskResult created = disk.create(path);
    if (created.critical != CriticalError::none) raiseCriticalError(disk, created.critical);
    if (created.error == DosError::accessDenied) {
        const ExtendedError extended = disk.extendedError();
        // No room for another entry in the folder, or nothing more known.
        if (extended == ExtendedError::cannotMakeEntry || extended == ExtendedError::none)
            raiseError(error::tooManyFiles);
        raiseError(error::pathFileAccessError);
    }
    if (created.error == DosError::notEnoughMemory) raiseError(error::outOfMemory);
    if (created.error != DosError::none) raiseError(error::tooManyFiles);

    // A refused close of the new handle is not looked at: the file exists, and
    // the second open tells whether it can be written.
    const CloseOutcome closed = closeHandle(disk, created.value);
    if (closed.critical) raiseError(closed.code);

    const DiskResult reopened = disk.openForWriting(path);
    if (reopened.critical != CriticalError::none) raiseCriticalError(disk, reopened.critical);
    switch (reopened.error) {
    case DosError::none: return reopened.value;
    case DosError::accessDenied: raiseError(accessErrorCode(disk));
    case DosError::fileNotFound: raiseError(error::fileNotFound);
    case DosError::notEnoughMemory: raiseError(error::outOfMemory);
    case DosError::pathNotFound:
    case DosError::tooManyOpenFiles:
    case DosError::invalidHandle:
    case DosError::invalidDrive:
    case DosError::diskFull: break;
    }
    raiseError(error::tooManyFiles);
}

}  // namespace

FileTable::FileTable(DiskServices& disk, OutputTarget& screen) : disk_(disk), screen_(screen) {}

FileTable::~FileTable() {
    // Only an end of the run without its orderly close of all files comes here
    // with numbers still open. The handles are given back; what is still in a
    // block is not written, as when the machine stops before the close.
    if (openCount_ == 0) return;
    for (auto& channel : channels_)
        if (channel) closeHandle(disk_, channel->handle);
}

void FileTable::openFile(const TextValue& name, int number) {
    FullPathName full = fullPathName(disk_, name.bytes());
    std::string path = std::move(full.path);
    if (!inNumberRange(number)) raiseError(error::badFileNameOrNumber);
    if (isOpen(number)) raiseError(error::fileAlreadyOpen);
    if (full.kind == FullPathName::Kind::device) raiseError(error::deviceUnavailable);
    if (openCount_ > 0) {
        for (const auto& open : channels_)
            if (open && !open->characterDevice && sameFullPath(open->path, path))
                raiseError(error::fileAlreadyOpen);
    }

    const std::uint32_t handle = openForOutput(disk_, path);

    std::unique_ptr<FileChannel> channel(new (std::nothrow) FileChannel);
    if (!channel) {
        // Nothing is opened: the handle is given back before the code is raised.
        closeHandle(disk_, handle);
        raiseError(error::outOfMemory);
    }
    channel->number = number;
    channel->handle = handle;
    channel->path = std::move(path);

    if (disk_.isCharacterDevice(handle)) {
        if (!disk_.setRawMode(handle)) {
            closeHandle(disk_, handle);
            raiseError(error::deviceIoError);
        }
        channel->characterDevice = true;
        channel->capacity = 1;
    } else {
        // The old content stays until the first block is written.
        channel->truncatePending = true;
    }
    channels_[static_cast<std::size_t>(number)] = std::move(channel);
    ++openCount_;
}

void FileTable::selectChannel(int number) {
    if (!isOpen(number)) raiseError(error::badFileNameOrNumber);
    destination_ = channels_[static_cast<std::size_t>(number)].get();
}

void FileTable::printLine(TextValue text) {
    if (destination_ == nullptr) {
        printTo(screen_, text.bytes());
        return;
    }
    printTo(selected_, text.bytes());
    endPrint();
}

void FileTable::putText(std::string_view bytes) {
    assert(destination_ != nullptr && "putText without a file destination");
    // A failed block write raises, so the destination stays for the whole text.
    FileChannel& channel = *destination_;
    if (channel.characterDevice) {
        for (char byte : bytes) putByte(channel, static_cast<std::uint8_t>(byte));
        return;
    }
    // A disk file takes every byte: they go into the block a run at a time, and
    // a full block is written when a further byte arrives, never as it fills.
    while (!bytes.empty()) {
        if (channel.count == channel.capacity) flushBlock(channel);
        const std::size_t run =
            std::min<std::size_t>(channel.capacity - channel.count, bytes.size());
        std::memcpy(&channel.block[channel.count], bytes.data(), run);
        channel.count += static_cast<std::uint32_t>(run);
        bytes.remove_prefix(run);
    }
}

void FileTable::putLineEnd() {
    assert(destination_ != nullptr && "putLineEnd without a file destination");
    putText("\r\n");
}

void FileTable::endPrint() {
    FileChannel* channel = std::exchange(destination_, nullptr);
    if (channel != nullptr && channel->characterDevice) flushBlock(*channel);
}

void FileTable::putByte(FileChannel& channel, std::uint8_t byte) {
    if (channel.characterDevice && byte == kEndOfFileByte) return;
    // A full block is written when a further byte arrives, never as it fills.
    if (channel.count == channel.capacity) flushBlock(channel);
    channel.block[channel.count++] = byte;
}

void FileTable::flushBlock(FileChannel& channel) {
    // The block is empty from here on, whatever the disk answers. It is taken
    // before the cut: when the cut fails, its bytes are lost with it instead of
    // being written later over the start of the old content, which would leave
    // the old tail behind them.
    const std::uint32_t count = std::exchange(channel.count, 0);

    if (channel.truncatePending) {
        // Writing zero bytes at the start of the file cuts away its old content.
        channel.truncatePending = false;
        const DiskResult cut = disk_.write(channel.handle, channel.block.data(), 0);
        checkWrite(channel, cut, 0);
    }
    if (count == 0) return;
    const DiskResult written = disk_.write(channel.handle, channel.block.data(), count);
    checkWrite(channel, written, count);
}

void FileTable::checkWrite(FileChannel& channel, const DiskResult& result, std::uint32_t asked) {
    if (result.abandoned) {
        // Ctrl+C ended the write's wait, as the critical error abandons a call:
        // the channel is closed at once, with no further write and no wait on the
        // same file again, and the file holds what reached it. The run ends as
        // the interruption.
        closeHandle(disk_, channel.handle);
        freeNumber(channel.number);
        breakRun(0);
    }
    if (result.critical != CriticalError::none) raiseCriticalError(disk_, result.critical);
    if (result.error != DosError::none) {
        // The channel stays open with its empty block.
        raiseError(channel.characterDevice ? error::deviceIoError : accessErrorCode(disk_));
    }
    if (result.value >= asked) return;
    // A device that writes one byte fewer than asked has written all it takes.
    if (channel.characterDevice && result.value + 1 == asked) return;

    // Short: the channel is closed at once, with no further writes, and its
    // number is free.
    const ErrorCode code = channel.characterDevice ? error::deviceIoError : error::diskFull;
    const CloseOutcome closed = closeHandle(disk_, channel.handle);
    freeNumber(channel.number);
    raiseError(closed.critical ? closed.code : code);
}

void FileTable::freeNumber(int number) {
    auto& slot = channels_[static_cast<std::size_t>(number)];
    if (destination_ == slot.get()) destination_ = nullptr;
    slot.reset();
    --openCount_;
}

void FileTable::closeChannel(int number) {
    FileChannel& channel = *channels_[static_cast<std::size_t>(number)];
    // The rest of the block first. A failure of that write still closes the
    // handle and frees the number before its code goes on; a short write has
    // freed it already.
    try {
        flushBlock(channel);
    } catch (const RunEnding&) {
        if (isOpen(number)) {
            closeHandle(disk_, channel.handle);
            freeNumber(number);
        }
        throw;
    }
    const CloseOutcome closed = closeHandle(disk_, channel.handle);
    freeNumber(number);
    if (closed.code != 0) raiseError(closed.code);
}

void FileTable::closeFiles(std::initializer_list<int> numbers) {
    // A close is not a print: the destination is the screen again.
    destination_ = nullptr;
    if (numbers.size() == 0) {
        closeAllFiles();
        return;
    }
    for (int number : numbers)
        if (isOpen(number)) closeChannel(number);
}

void FileTable::closeAllFiles() {
    destination_ = nullptr;
    for (int number = kLowestNumber; number <= kHighestNumber && openCount_ > 0; ++number)
        if (isOpen(number)) closeChannel(number);
}

bool FileTable::isOpen(int number) const {
    return inNumberRange(number) && channels_[static_cast<std::size_t>(number)] != nullptr;
}

const FileChannel* FileTable::channel(int number) const {
    return isOpen(number) ? channels_[static_cast<std::size_t>(number)].get() : nullptr;
}

}  // namespace velmor
