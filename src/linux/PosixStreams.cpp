#include "linux/PosixStreams.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "linux/Signals.h"
#include "linux/WriteAll.h"

namespace velmor {

ssize_t StreamCalls::read(int fd, void* buffer, std::size_t count) {
    return ::read(fd, buffer, count);
}
ssize_t StreamCalls::write(int fd, const void* buffer, std::size_t count) {
    return ::write(fd, buffer, count);
}
off_t StreamCalls::seek(int fd, off_t offset, int whence) { return ::lseek(fd, offset, whence); }

StreamCalls& StreamCalls::system() {
    static StreamCalls calls;
    return calls;
}

PosixStreams::PosixStreams(int inputFd, int outputFd, StreamCalls& calls)
    : inputFd_(inputFd),
      outputFd_(outputFd),
      calls_(calls),
      inputIsConsole_(::isatty(inputFd) == 1),
      outputIsConsole_(::isatty(outputFd) == 1),
      input_(kInputBlock) {}

PosixStreams::~PosixStreams() = default;

int PosixStreams::readInputByte() {
    if (inputPosition_ < inputLength_) return input_[inputPosition_++];
    if (inputEnded_) return kEndOfInput;
    // Whoever reads the answers may be waiting for the questions, and whoever
    // types them into a pipe for the screen.
    flushOutput();
    if (beforeWait) beforeWait();
    for (;;) {
        // An interruption that came before the read would otherwise be noticed
        // only when the read returns, which on a pipe may be never; one that
        // comes between this look and the read makes the read return at once.
        if (interruptSignal() != 0) return kInterrupted;
        ssize_t got;
        {
            WaitWindow window(inputFd_);
            got = calls_.read(inputFd_, input_.data(), input_.size());
        }
        if (got > 0) {
            inputPosition_ = 0;
            inputLength_ = static_cast<std::size_t>(got);
            return input_[inputPosition_++];
        }
        if (got < 0 && errno == EINTR) continue;  // the loop top tells an interruption
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // A descriptor someone else made non-blocking: wait as a blocking read
            // would, and end the wait as a signal would end that read (the loop top
            // tells the interruption).
            waitUnlessInterrupted(inputFd_, POLLIN);
            continue;
        }
        // The end of the input, or an input that cannot be read (a vanished
        // terminal, a folder given as input): either way nothing more comes.
        inputEnded_ = true;
        return kEndOfInput;
    }
}

void PosixStreams::writeOutput(std::string_view bytes) {
    if (outputBroken_) return;
    output_.append(bytes);
    if (output_.size() >= kOutputLimit) flushOutput();
}

void PosixStreams::flushOutput() {
    if (!outputBroken_ && !output_.empty()) {
        const Written written =
            writeAllWith([this](int fd, const void* bytes,
                                std::size_t count) { return calls_.write(fd, bytes, count); },
                         outputFd_, output_.data(), output_.size());
        // EPIPE (SIGPIPE is ignored), EIO, a full disk: the reader or the file is
        // gone; or an interruption ended a wait for a reader that stalls. The
        // output is dropped; the run goes on to its end.
        if (!written.complete(output_.size())) outputBroken_ = true;
    }
    output_.clear();
}

void PosixStreams::handBackUnreadInput(LastLineEnd lastLineEnd) {
    if (lastLineEnd == LastLineEnd::carriageReturn) {
        if (inputPosition_ < inputLength_) {
            if (input_[inputPosition_] == '\n') ++inputPosition_;
        } else if (!inputEnded_ && calls_.seek(inputFd_, 0, SEEK_CUR) >= 0) {
            // The line's CR was the last byte of a block: its LF, if it has one,
            // is the file's next byte. Only a file that can seek is read on, so
            // this never waits on a pipe.
            unsigned char next = 0;
            if (calls_.read(inputFd_, &next, 1) == 1 && next != '\n')
                calls_.seek(inputFd_, -1, SEEK_CUR);
        }
    }
    const std::size_t unread = inputLength_ - inputPosition_;
    inputPosition_ = inputLength_;
    if (unread == 0) return;
    // Fails with ESPIPE on a pipe or terminal: those bytes are simply gone.
    calls_.seek(inputFd_, -static_cast<off_t>(unread), SEEK_CUR);
}

}  // namespace velmor
