// Standard input and output on pipes, files and a terminal, with the system calls
// counted.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "linux/PosixStreams.h"
#include "support/CountingStreamCalls.h"
#include "support/InputFile.h"
#include "support/PseudoTerminal.h"

namespace velmor {
namespace {

using testing::InputFile;

// Drives PosixStreams over real descriptors and judges it by what stays behind: the bytes in a
// pipe, the offset of a file, the number of system calls. Pipe owns both its ends and closes
// whichever are still open when a test leaves. Where a test expects the end of input or of output,
// it first closes the write end by hand, because a pipe reports its end only once no writer is
// left. Everything runs in one thread, so a read with nothing to come would hang the test.
struct Pipe {
    Pipe() { EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0); }
    ~Pipe() {
        closeRead();
        closeWrite();
    }
    void closeRead() {
        if (fds[0] >= 0) ::close(fds[0]);
        // The -1 makes a second close do nothing. Without it the destructor would close the number
        // again after a test closed it by hand, and the kernel may have given that number to
        // another descriptor by then.
        fds[0] = -1;
    }
    void closeWrite() {
        if (fds[1] >= 0) ::close(fds[1]);
        fds[1] = -1;
    }
    int readEnd() const { return fds[0]; }
    int writeEnd() const { return fds[1]; }
    int fds[2] = {-1, -1};
};

TEST(PosixStreamsInput, ReadsAPipeInBlocks) {
    Pipe input;
    Pipe output;
    const std::string sent(10000, 'x');
    // Nobody reads yet, so the bytes must fit in the pipe: 10000 is well below the 65536 that
    // Linux gives a pipe by default.
    ASSERT_EQ(::write(input.writeEnd(), sent.data(), sent.size()), 10000);
    input.closeWrite();
    testing::CountingStreamCalls calls;
    PosixStreams streams(input.readEnd(), output.writeEnd(), calls);
    EXPECT_FALSE(streams.inputIsConsole());
    std::size_t count = 0;
    int byte;
    // Any negative value ends the loop, so the check after it tells the end of input from another
    // negative result.
    while ((byte = streams.readInputByte()) >= 0) {
        ASSERT_EQ(byte, 'x');
        ++count;
    }
    EXPECT_EQ(byte, StandardStreams::kEndOfInput);
    EXPECT_EQ(count, sent.size());
    EXPECT_EQ(calls.reads, 4) << "4096 + 4096 + 1808 bytes, then the end";
    EXPECT_EQ(streams.readInputByte(), StandardStreams::kEndOfInput);
    EXPECT_EQ(calls.reads, 4) << "the end is remembered";
}

TEST(PosixStreamsInput, HandsBackTheUnreadPartOfAFile) {
    struct Case {
        const char* label;
        std::string content;
        std::size_t used;  // bytes the run read
        // Chooses the line end passed to the hand back. Only after a carriage return may one
        // following LF be skipped as well.
        bool endedWithCarriageReturn;
        off_t offset;  // where a caller reads on
    };
    // One byte short of a block, so that the CR added to it is the block's last byte. With 4096
    // bytes to a block, the CR is at offset 4095 and the LF at 4096, in a block not yet read; the
    // caller then goes on at 4097, or at 4096 when the byte there is not an LF.
    const std::string block(PosixStreams::kInputBlock - 1, 'x');
    const Case kCases[] = {
        {"right after the bytes used", "title\r\nkeyword\nrest", 7, false, 7},
        {"the LF of a CR LF belongs to the line", "title\r\nrest", 6, true, 7},
        {"a CR alone keeps the next byte", "title\rrest", 6, true, 6},
        {"an LF that is the next block's first byte", block + "\r\nrest", block.size() + 1, true,
         static_cast<off_t>(block.size() + 2)},
        {"another byte there is given back", block + "\rrest", block.size() + 1, true,
         static_cast<off_t>(block.size() + 1)},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        InputFile file(c.content);
        Pipe output;
        PosixStreams streams(file.fd(), output.writeEnd(), StreamCalls::system());
        // The stream reads ahead in blocks, so the file's offset may be well past the bytes used
        // here until the hand back moves it.
        for (std::size_t i = 0; i < c.used; ++i)
            EXPECT_EQ(streams.readInputByte(), static_cast<unsigned char>(c.content[i]));
        streams.handBackUnreadInput(c.endedWithCarriageReturn ? LastLineEnd::carriageReturn
                                                              : LastLineEnd::other);
        EXPECT_EQ(file.offset(), c.offset);
        streams.handBackUnreadInput(c.endedWithCarriageReturn ? LastLineEnd::carriageReturn
                                                              : LastLineEnd::other);
        EXPECT_EQ(file.offset(), c.offset) << "given back once only";
    }
}

TEST(PosixStreamsInput, OffersTheRestOfItsBlockAndHandsBackWhatWasNotTaken) {
    InputFile file("abcdefgh\nrest");
    const int output = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(output, 0);
    testing::CountingStreamCalls calls;
    {
        PosixStreams streams(file.fd(), output, calls);
        EXPECT_TRUE(streams.bufferedInput().empty()) << "nothing read yet";
        EXPECT_EQ(streams.readInputByte(), 'a');
        const std::span<const std::uint8_t> buffered = streams.bufferedInput();
        EXPECT_EQ(std::string(buffered.begin(), buffered.end()), "bcdefgh\nrest");
        // Takes "bcdefgh" out of the block without a read call, so the next byte is the LF. Of the
        // 13 bytes read, 9 are then used, and the hand back leaves the file at "rest".
        streams.takeInput(7);
        EXPECT_EQ(streams.readInputByte(), '\n');
        streams.handBackUnreadInput(LastLineEnd::other);
        EXPECT_TRUE(streams.bufferedInput().empty()) << "handed back";
    }
    ::close(output);
    EXPECT_EQ(calls.reads, 1);
    EXPECT_EQ(file.rest(), "rest");
}

TEST(PosixStreamsInput, HandingBackOnAPipeLosesNothingElse) {
    Pipe input;
    Pipe output;
    ASSERT_EQ(::write(input.writeEnd(), "ab", 2), 2);
    // With no writer left, the read after the hand back meets the end instead of waiting.
    input.closeWrite();
    PosixStreams streams(input.readEnd(), output.writeEnd(), StreamCalls::system());
    EXPECT_EQ(streams.readInputByte(), 'a');
    streams.handBackUnreadInput(LastLineEnd::other);  // a pipe cannot seek: the b is simply gone
    EXPECT_EQ(streams.readInputByte(), StandardStreams::kEndOfInput);
}

TEST(PosixStreamsInput, AnUnreadableInputIsTheEnd) {
    // A directory opens for reading, but read() on it fails with EISDIR, which gives an error
    // rather than a true end of file.
    const int folder = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    Pipe output;
    PosixStreams streams(folder, output.writeEnd(), StreamCalls::system());
    EXPECT_EQ(streams.readInputByte(), StandardStreams::kEndOfInput);
    ::close(folder);
}

TEST(PosixStreamsOutput, WritesOncePerFlushAndBeforeAReadWaits) {
    Pipe input;
    Pipe output;
    // One byte is ready for the single read below, so the write end can stay open.
    ASSERT_EQ(::write(input.writeEnd(), "r", 1), 1);
    testing::CountingStreamCalls calls;
    PosixStreams streams(input.readEnd(), output.writeEnd(), calls);
    streams.writeOutput("Title");
    streams.writeOutput("?");
    streams.writeOutput(" ");
    EXPECT_EQ(calls.writes, 0) << "collected, not written byte by byte";
    EXPECT_EQ(streams.readInputByte(), 'r');
    EXPECT_EQ(calls.writes, 1) << "the question goes out before the answer is read";
    streams.writeOutput("r\r\n");
    streams.flushOutput();
    streams.flushOutput();
    EXPECT_EQ(calls.writes, 2) << "an empty flush writes nothing";
    output.closeWrite();
    EXPECT_EQ(testing::readToEnd(output.readEnd()), "Title? r\r\n");
}

TEST(PosixStreamsOutput, ABrokenPipeDropsTheOutput) {
    struct sigaction ignore {};
    struct sigaction saved {};
    // A write to a pipe without a reader raises SIGPIPE, which by default would kill the test
    // runner. Ignored, it lets the write fail with EPIPE. The disposition belongs to the whole
    // process, so the old one is put back at the end.
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &saved);
    Pipe input;
    Pipe output;
    output.closeRead();
    testing::CountingStreamCalls calls;
    PosixStreams streams(input.readEnd(), output.writeEnd(), calls);
    streams.writeOutput("lost");
    streams.flushOutput();
    EXPECT_EQ(calls.writes, 1);
    streams.writeOutput("also lost");
    streams.flushOutput();
    EXPECT_EQ(calls.writes, 1) << "nobody reads any more: no retry, no further write";
    ::sigaction(SIGPIPE, &saved, nullptr);
}

TEST(PosixStreamsConsole, ATerminalIsTheConsoleAndAPipeIsNot) {
    const testing::PseudoTerminal pty;
    if (pty.master < 0) GTEST_SKIP() << "no pseudo-terminals here: " << std::strerror(errno);
    ASSERT_FALSE(pty.name().empty()) << "granted, unlocked and named";
    const int terminal = pty.terminal;
    ASSERT_GE(terminal, 0);
    Pipe pipe;
    struct Case {
        const char* label;
        int input;
        int output;
        bool inputIsConsole;
        bool outputIsConsole;
    };
    // Each side is judged by its own descriptor: the mixed rows would fail if one answer were used
    // for both.
    const Case kCases[] = {
        {"both the terminal", terminal, terminal, true, true},
        {"input from a pipe", pipe.readEnd(), terminal, false, true},
        {"output to a pipe", terminal, pipe.writeEnd(), true, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        PosixStreams streams(c.input, c.output, StreamCalls::system());
        EXPECT_EQ(streams.inputIsConsole(), c.inputIsConsole);
        EXPECT_EQ(streams.outputIsConsole(), c.outputIsConsole);
    }
}

}  // namespace
}  // namespace velmor
