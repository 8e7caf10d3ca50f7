#pragma once
// Standard input and output on file descriptors 0 and 1 (or others, for tests):
// a stream is the console when it is a terminal; input is read in blocks, output
// is collected and written in one write per flush.
#include <sys/types.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "platform/StandardStreams.h"

namespace velmor {

// The three system calls the streams make, so a test can count them.
class StreamCalls {
public:
    virtual ~StreamCalls() = default;
    virtual ssize_t read(int fd, void* buffer, std::size_t count);
    virtual ssize_t write(int fd, const void* buffer, std::size_t count);
    virtual off_t seek(int fd, off_t offset, int whence);
    // The calls themselves.
    static StreamCalls& system();
};

class PosixStreams final : public StandardStreams {
public:
    static constexpr std::size_t kInputBlock = 4096;
    // Output collected beyond this is written out at once, so a run that never
    // waits does not hold its whole output in memory.
    static constexpr std::size_t kOutputLimit = 64 * 1024;

    PosixStreams() : PosixStreams(0, 1, StreamCalls::system()) {}
    PosixStreams(int inputFd, int outputFd, StreamCalls& calls);
    ~PosixStreams() override;

    bool inputIsConsole() const override { return inputIsConsole_; }
    bool outputIsConsole() const override { return outputIsConsole_; }

    int readInputByte() override;
    std::span<const std::uint8_t> bufferedInput() const override {
        return {input_.data() + inputPosition_, inputLength_ - inputPosition_};
    }
    void takeInput(std::size_t count) override {
        inputPosition_ += std::min(count, inputLength_ - inputPosition_);
    }
    void writeOutput(std::string_view bytes) override;
    void flushOutput() override;
    void handBackUnreadInput(LastLineEnd lastLineEnd) override;

    // Called before a read that may wait (the screen is shown there).
    std::function<void()> beforeWait;

private:
    int inputFd_;
    int outputFd_;
    StreamCalls& calls_;
    bool inputIsConsole_;
    bool outputIsConsole_;

    std::vector<unsigned char> input_;
    std::size_t inputPosition_ = 0;
    std::size_t inputLength_ = 0;
    bool inputEnded_ = false;

    std::string output_;
    bool outputBroken_ = false;  // a closed pipe or vanished terminal: drop what follows
};

}  // namespace velmor
