#pragma once
// Standard input and standard output as the system sees them: whether each is the
// console, a byte read of a redirected standard input, and buffered writes to a
// redirected standard output.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace velmor {

// How the last line read from a redirected standard input ended: after a CR,
// an LF that follows still belongs to that line end.
enum class LastLineEnd : std::uint8_t { other, carriageReturn };

// Why standard output failed, when it did. A reader that has gone away (a closed
// pipe) is no failure: the transcript stops there and the run goes on.
enum class OutputFault : std::uint8_t { none, diskFull, deviceError };

class StandardStreams {
public:
    // readInputByte's answers besides a byte value 0 to 255.
    static constexpr int kEndOfInput = -1;
    static constexpr int kInterrupted = -2;  // a signal arrived while the read waited

    virtual ~StandardStreams() = default;

    // A stream is the console when it is the terminal.
    virtual bool inputIsConsole() const = 0;
    virtual bool outputIsConsole() const = 0;

    // The terminal's own echo shows each typed answer, and its line end, on standard
    // output: a terminal that runs the dialogue as lines, in its own line mode.
    virtual bool answersEchoed() const { return false; }

    // The next byte of standard input, or kEndOfInput, or kInterrupted. Input is
    // read in blocks.
    virtual int readInputByte() = 0;
    // Whether the next readInputByte() may wait: nothing is read ahead, and the input
    // is not a regular file (a file never keeps a read waiting). The reader shows the
    // screen and writes buffered output before such a read.
    virtual bool inputMayWait() const { return true; }
    // Whether the next readInputByte() reads a block of a regular file: nothing is
    // read ahead and the input has not ended, but the read cannot wait. The screen
    // is not shown before such a read as a rule, only once it holds much undrawn.
    virtual bool fileBlockDue() const { return false; }
    // The bytes read ahead and not yet taken, for a reader that takes a run of
    // them at once instead of one readInputByte() each: empty when the next byte
    // needs a read. takeInput(count) takes the first count of them, as as many
    // readInputByte() calls would have.
    virtual std::span<const std::uint8_t> bufferedInput() const { return {}; }
    virtual void takeInput(std::size_t count) { (void)count; }
    // Bytes to standard output. They are buffered; flushOutput() writes them. Once
    // standard output has failed (outputFault), what follows goes to standard error,
    // so that the report of the failure is seen.
    virtual void writeOutput(std::string_view bytes) = 0;
    virtual void flushOutput() = 0;
    virtual OutputFault outputFault() const { return OutputFault::none; }
    // At the end of the run: bytes read ahead from standard input but not used
    // are given back when standard input can seek, so a caller reading the same
    // file on finds them. When the last line ended with CR, an LF right after it
    // belongs to that line end and is not given back.
    virtual void handBackUnreadInput(LastLineEnd lastLineEnd) = 0;
};

}  // namespace velmor
