#include "posix/PosixStreams.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <new>

#include "posix/Waits.h"

namespace velmor {

ssize_t StreamCalls::read(int fd, void* buffer, std::size_t count) {
    return ::read(fd, buffer, count);
}
off_t StreamCalls::seek(int fd, off_t offset, int whence) { return ::lseek(fd, offset, whence); }
ssize_t StreamCalls::sendNow(int fd, const void* bytes, std::size_t count) {
    return ::send(fd, bytes, count, MSG_DONTWAIT | MSG_NOSIGNAL);
}

namespace {

// The writes of a socket, as the write loop makes them.
class SocketWrites final : public WriteCalls {
public:
    explicit SocketWrites(StreamCalls& calls) : calls_(calls) {}
    ssize_t write(int fd, const void* bytes, std::size_t count) override {
        return calls_.sendNow(fd, bytes, count);
    }

private:
    StreamCalls& calls_;
};

}  // namespace

StreamCalls& StreamCalls::system() {
    static StreamCalls calls;
    return calls;
}

PosixStreams::PosixStreams(int inputFd, int outputFd, int errorFd, StreamRoles roles, Waits* waits,
                           StreamCalls& calls)
    : inputFd_(inputFd),
      outputFd_(outputFd),
      errorFd_(errorFd),
      roles_(roles),
      waits_(waits),
      calls_(calls),
      inputBlock_(roles.inputIsFile ? kFileInputBlock : kInputBlock) {}

int PosixStreams::readInputByte() {
    if (inputPosition_ < inputLength_) return input_[inputPosition_++];
    if (inputEnded_) return kEndOfInput;
    if (!input_) {
        input_.reset(new std::uint8_t[inputBlock_]);
    } else if (roles_.inputIsFile && inputLength_ == inputBlock_ &&
               inputBlock_ < kLongFileInputBlock) {
        // Every byte of the full block has been taken, so nothing of it is kept.
        // The larger block is only for speed: it is asked of the C library
        // itself, so that memory short for it never gives back what the end of
        // the run needs, and the file is then read on in blocks as they were.
        if (void* larger = std::malloc(kLongFileInputBlock)) {
            input_ = InputBlock(static_cast<std::uint8_t*>(larger), InputBlockRelease{true});
            inputBlock_ = kLongFileInputBlock;
        }
    }
    for (;;) {
        // A file never keeps the read waiting, so the signals are looked for at each
        // block; anything else is waited for, and an ending signal ends the wait.
        if (waits_ != nullptr) {
            if (roles_.inputIsFile) {
                waits_->lookForSignals();
                if (waits_->endingSignal() != 0) return kInterrupted;
            } else if (waits_->forInput(inputFd_, -1) == WaitEnd::interrupted) {
                return kInterrupted;
            }
        }
        const ssize_t got = calls_.read(inputFd_, input_.get(), inputBlock_);
        if (got > 0) {
            inputPosition_ = 0;
            inputLength_ = static_cast<std::size_t>(got);
            return input_[inputPosition_++];
        }
        // A descriptor someone else made non-blocking: the wait above comes again.
        if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        // The end of the input, or an input that cannot be read (a vanished
        // terminal, a folder given as input): either way nothing more comes.
        inputEnded_ = true;
        return kEndOfInput;
    }
}

void PosixStreams::writeOutput(std::string_view bytes) {
    if (outputStopped_) return;
    // The collection never grows past its limit: what would pass it is written out
    // first.
    if (output_.size() + bytes.size() > kOutputLimit) flushOutput();
    try {
        // Room for a whole transcript of typical answers at once, so the
        // collection is not made anew as it grows.
        if (output_.capacity() < kOutputStart) output_.reserve(kOutputStart);
        output_.append(bytes);
    } catch (const std::bad_alloc&) {
        // Memory has run out (the report of it is being written): what is collected
        // goes out, then these bytes, which need no memory on their way.
        flushOutput();
        send(bytes);
    }
}

void PosixStreams::flushOutput() {
    send(output_);
    output_.clear();
}

void PosixStreams::send(std::string_view bytes) {
    if (outputStopped_ || bytes.empty()) return;
    const bool toError = fault_ != OutputFault::none;
    const int fd = toError ? errorFd_ : outputFd_;
    SocketWrites socketWrites(calls_);
    WriteCalls& calls =
        roles_.outputIsSocket && !toError ? static_cast<WriteCalls&>(socketWrites) : calls_;
    const Written written =
        writeAll(fd, bytes.data(), bytes.size(), waits_,
                 outputAbandoned_ && !toError ? Waiting::none : Waiting::allowed, calls);
    if (written.abandoned) {
        // A reader that stalls, and an ending signal or Ctrl+C ended the wait: what was
        // not taken is dropped, and the output is not waited on again.
        outputAbandoned_ = true;
    } else if (!written.complete(bytes.size())) {
        if (toError || written.error == EPIPE ||
            (roles_.outputIsTerminal && written.error != ENOSPC)) {
            // The reader is gone (SIGPIPE is ignored), or the terminal: nobody reads
            // any more, and the run goes on to a whole page.
            outputStopped_ = true;
        } else if (written.error == 0 || written.error == ENOSPC || written.error == EDQUOT ||
                   written.error == EFBIG) {
            fault_ = OutputFault::diskFull;
        } else {
            fault_ = OutputFault::deviceError;
        }
    }
}

void PosixStreams::handBackUnreadInput(LastLineEnd lastLineEnd) {
    // Only a file can be read on from where the run stopped: on a pipe or a terminal
    // the bytes read ahead are simply gone.
    if (!roles_.inputIsFile) {
        inputPosition_ = inputLength_;
        return;
    }
    if (lastLineEnd == LastLineEnd::carriageReturn) {
        if (inputPosition_ < inputLength_) {
            if (input_[inputPosition_] == '\n') ++inputPosition_;
        } else if (!inputEnded_) {
            // The line's CR was the last byte of a block: its LF, if it has one, is
            // the file's next byte.
            unsigned char next = 0;
            if (calls_.read(inputFd_, &next, 1) == 1 && next != '\n')
                calls_.seek(inputFd_, -1, SEEK_CUR);
        }
    }
    const std::size_t unread = inputLength_ - inputPosition_;
    inputPosition_ = inputLength_;
    if (unread > 0) calls_.seek(inputFd_, -static_cast<off_t>(unread), SEEK_CUR);
}

}  // namespace velmor
