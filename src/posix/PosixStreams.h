#pragma once
// Standard input and output on file descriptors 0 and 1 (or others, for tests): input
// is read in blocks, output is collected and written in one write per flush.
#include <sys/types.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <string>

#include <memory>

#include "platform/StandardStreams.h"
#include "posix/WriteAll.h"

namespace velmor {

class Waits;

// The system calls the streams make, so a test can count them.
class StreamCalls : public WriteCalls {
public:
    virtual ssize_t read(int fd, void* buffer, std::size_t count);
    // A write to a socket that takes only what fits at once (EAGAIN when nothing
    // does), though the socket's own descriptor blocks.
    virtual ssize_t sendNow(int fd, const void* bytes, std::size_t count);
    virtual off_t seek(int fd, off_t offset, int whence);
    static StreamCalls& system();
};

// What the streams are to the run, as the terminal session decided.
struct StreamRoles {
    bool inputIsConsole = false;
    bool outputIsConsole = false;
    bool answersEchoed = false;
    bool inputIsFile = false;       // a regular file: never waits, can seek
    bool outputIsTerminal = false;  // a terminal, whose going away stops the output
    // A socket: it cannot be opened anew with flags of the run's own, so each
    // write to it is made not to wait, and its waits are the run's.
    bool outputIsSocket = false;
};

// How the streams give back the block their input is read into: the first
// from new[], a long file's larger one from malloc.
struct InputBlockRelease {
    bool fromMalloc = false;
    void operator()(std::uint8_t* bytes) const {
        if (fromMalloc) {
            std::free(bytes);
        } else {
            delete[] bytes;
        }
    }
};

class PosixStreams final : public StandardStreams {
public:
    // A pipe or a terminal is read a block at a time, as much as it holds; a
    // regular file in larger blocks: a file whose first block is full holds long
    // answers, and the rest of it is read in still larger ones.
    static constexpr std::size_t kInputBlock = 4096;
    static constexpr std::size_t kFileInputBlock = 16 * 1024;
    static constexpr std::size_t kLongFileInputBlock = 64 * 1024;
    // Output collected beyond this is written out at once, so a run that never
    // waits does not hold its whole output in memory.
    static constexpr std::size_t kOutputLimit = 64 * 1024;
    static constexpr std::size_t kOutputStart = 16 * 1024;

    // outputFd: where standard output is written (the run's own descriptor of it, or
    // standard output itself); errorFd: where it goes once it has failed.
    PosixStreams(int inputFd, int outputFd, int errorFd, StreamRoles roles, Waits* waits,
                 StreamCalls& calls = StreamCalls::system());

    bool inputIsConsole() const override { return roles_.inputIsConsole; }
    bool outputIsConsole() const override { return roles_.outputIsConsole; }
    bool answersEchoed() const override { return roles_.answersEchoed; }

    int readInputByte() override;
    bool inputMayWait() const override {
        return inputPosition_ == inputLength_ && !inputEnded_ && !roles_.inputIsFile;
    }
    bool fileBlockDue() const override {
        return inputPosition_ == inputLength_ && !inputEnded_ && roles_.inputIsFile;
    }
    std::span<const std::uint8_t> bufferedInput() const override {
        return {input_.get() + inputPosition_, inputLength_ - inputPosition_};
    }
    void takeInput(std::size_t count) override {
        inputPosition_ += std::min(count, inputLength_ - inputPosition_);
    }
    void writeOutput(std::string_view bytes) override;
    void flushOutput() override;
    OutputFault outputFault() const override { return fault_; }
    void handBackUnreadInput(LastLineEnd lastLineEnd) override;

private:
    // Writes the bytes to standard output (to standard error once it has failed).
    void send(std::string_view bytes);

    int inputFd_;
    int outputFd_;
    int errorFd_;
    StreamRoles roles_;
    Waits* waits_;
    StreamCalls& calls_;

    using InputBlock = std::unique_ptr<std::uint8_t[], InputBlockRelease>;
    InputBlock input_;  // taken as it is read: only what is read is touched
    std::size_t inputBlock_;
    std::size_t inputPosition_ = 0;
    std::size_t inputLength_ = 0;
    bool inputEnded_ = false;

    std::string output_;
    // A reader gone away, or a terminal gone: what follows is dropped.
    bool outputStopped_ = false;
    // A wait for a reader was ended: later writes take only what fits at once.
    bool outputAbandoned_ = false;
    OutputFault fault_ = OutputFault::none;
};

}  // namespace velmor
