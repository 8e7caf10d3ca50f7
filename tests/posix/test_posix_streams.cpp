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

#include "posix/PosixStreams.h"
#include "support/CountingStreamCalls.h"
#include "support/InputFile.h"

namespace velmor {
namespace {

using testing::InputFile;
using testing::readToEnd;

using testing::CountingStreamCalls;

// Owns both ends of a pipe for one test. An end can be closed early, and the write end often must
// be: readToEnd and the readers under test see the end of the data only once no writer holds the
// pipe open.
struct Pipe {
    // EXPECT, because gtest's ASSERT macros return from the function and so cannot stand in a
    // constructor.
    Pipe() { EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0); }
    ~Pipe() {
        closeRead();
        closeWrite();
    }
    // The -1 marks the end as closed, so the destructor does not close the same number again after
    // the system may have given it to another descriptor.
    void closeRead() {
        if (fds[0] >= 0) ::close(fds[0]);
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

// The stream is told what its descriptors are through these roles; with kPipes every role keeps
// its default.
constexpr StreamRoles kPipes{};
constexpr StreamRoles kFileInput{.inputIsFile = true};

TEST(PosixStreamsInput, ReadsAPipeAndAFileInBlocks) {
    struct Case {
        const char* label;
        bool file;
        int reads;
    };
    // The last read in each count is the one that brings no bytes. A short block, such as the 1808
    // bytes, is therefore not yet taken for the end.
    const Case kCases[] = {
        {"a pipe, as much as it holds: 4096 + 4096 + 1808 bytes, then the end", false, 4},
        {"a file, in larger blocks: 10000 bytes, then the end", true, 2},
    };
    const std::string sent(10000, 'x');
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        Pipe pipe;
        InputFile file(sent);
        if (!c.file) {
            // All bytes are written before anybody reads, which works because 10000 bytes fit into
            // a Linux pipe of default size (64 KiB); a larger text would block here.
            ASSERT_EQ(::write(pipe.writeEnd(), sent.data(), sent.size()), 10000);
            // Without this the pipe would still have a writer, and the fourth read would wait
            // forever instead of reporting the end.
            pipe.closeWrite();
        }
        Pipe output;
        CountingStreamCalls calls;
        PosixStreams streams(c.file ? file.fd() : pipe.readEnd(), output.writeEnd(), -1,
                             c.file ? kFileInput : kPipes, nullptr, calls);
        EXPECT_NE(streams.inputMayWait(), c.file) << "a file never keeps a read waiting";
        std::size_t count = 0;
        int byte;
        // The byte is kept as an int, so that the negative end mark stays distinct from all values
        // 0 to 255.
        while ((byte = streams.readInputByte()) >= 0) {
            ASSERT_EQ(byte, 'x');
            ++count;
            // Bytes already buffered can be handed out without a system call, so a wait must not
            // be announced while there are some. ASSERT leaves at the first failure instead of
            // reporting it for thousands of bytes.
            ASSERT_FALSE(streams.inputMayWait() && !streams.bufferedInput().empty());
        }
        EXPECT_EQ(byte, StandardStreams::kEndOfInput);
        EXPECT_EQ(count, sent.size());
        EXPECT_EQ(calls.reads, c.reads);
        EXPECT_FALSE(streams.inputMayWait()) << "the end is no wait";
        EXPECT_EQ(streams.readInputByte(), StandardStreams::kEndOfInput);
        EXPECT_EQ(calls.reads, c.reads) << "the end is remembered";
    }
}

TEST(PosixStreamsInput, HandsBackTheUnreadPartOfAFile) {
    struct Case {
        const char* label;
        std::string content;
        std::size_t used;  // bytes the run read
        bool endedWithCarriageReturn;
        off_t offset;  // where a caller reads on
    };
    // One byte short of a block, so that the CR added in the last two cases is the final byte of
    // the first block and whatever follows it is not buffered yet. Deciding whether an LF belongs
    // to the line then needs a look beyond the block.
    const std::string block(PosixStreams::kFileInputBlock - 1, 'x');
    // The offset is where the file itself must stand afterwards, although whole blocks were read
    // ahead. In "title\r\nrest" six bytes are used, up to the CR; the LF at index 6 is consumed
    // with it, which gives 7. In "title\rrest" index 6 holds an 'r', so the offset stays 6.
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
        PosixStreams streams(file.fd(), output.writeEnd(), -1, kFileInput, nullptr);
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
    // Traced: the 'a' is read singly, takeInput(7) uses up "bcdefgh", the next read gives the LF,
    // and the four bytes of "rest" remain to be handed back.
    InputFile file("abcdefgh\nrest");
    const int output = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(output, 0);
    CountingStreamCalls calls;
    {
        PosixStreams streams(file.fd(), output, -1, kFileInput, nullptr, calls);
        EXPECT_TRUE(streams.bufferedInput().empty()) << "nothing read yet";
        EXPECT_EQ(streams.readInputByte(), 'a');
        const std::span<const std::uint8_t> buffered = streams.bufferedInput();
        EXPECT_EQ(std::string(buffered.begin(), buffered.end()), "bcdefgh\nrest");
        streams.takeInput(7);
        EXPECT_EQ(streams.readInputByte(), '\n');
        streams.handBackUnreadInput(LastLineEnd::other);
        EXPECT_TRUE(streams.bufferedInput().empty()) << "handed back";
    }
    ::close(output);
    // The counts are taken after the stream has been destroyed, so a further seek by its
    // destructor would show here too.
    EXPECT_EQ(calls.reads, 1);
    EXPECT_EQ(calls.seeks, 1);
    EXPECT_EQ(file.rest(), "rest");
}

TEST(PosixStreamsInput, APipeIsNotSoughtOn) {
    Pipe input;
    Pipe output;
    ASSERT_EQ(::write(input.writeEnd(), "ab", 2), 2);
    input.closeWrite();
    CountingStreamCalls calls;
    PosixStreams streams(input.readEnd(), output.writeEnd(), -1, kPipes, nullptr, calls);
    EXPECT_EQ(streams.readInputByte(), 'a');
    streams.handBackUnreadInput(LastLineEnd::other);  // a pipe cannot seek: the b is simply gone
    EXPECT_EQ(calls.seeks, 0);
    // The hand-back emptied the buffer, so this read goes to the pipe, which has no bytes and no
    // writer left.
    EXPECT_EQ(streams.readInputByte(), StandardStreams::kEndOfInput);
}

TEST(PosixStreamsInput, AnUnreadableInputIsTheEnd) {
    // A folder can be opened for reading, but read() on it fails with EISDIR. This covers a read
    // that fails, as distinct from one that returns 0.
    const int folder = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    Pipe output;
    PosixStreams streams(folder, output.writeEnd(), -1, kPipes, nullptr);
    EXPECT_EQ(streams.readInputByte(), StandardStreams::kEndOfInput);
    ::close(folder);
}

TEST(PosixStreamsOutput, WritesOncePerFlush) {
    Pipe output;
    CountingStreamCalls calls;
    // The output tests pass -1 as input, since they never read from the stream.
    PosixStreams streams(-1, output.writeEnd(), -1, kPipes, nullptr, calls);
    streams.writeOutput("Title");
    streams.writeOutput("?");
    streams.writeOutput(" ");
    EXPECT_EQ(calls.writes, 0) << "collected, not written byte by byte";
    streams.flushOutput();
    EXPECT_EQ(calls.writes, 1);
    streams.writeOutput("r\r\n");
    streams.flushOutput();
    streams.flushOutput();
    EXPECT_EQ(calls.writes, 2) << "an empty flush writes nothing";
    output.closeWrite();
    EXPECT_EQ(readToEnd(output.readEnd()), "Title? r\r\n");
}

TEST(PosixStreamsOutput, ACollectionNeverGrowsPastItsLimit) {
    Pipe output;
    CountingStreamCalls calls;
    PosixStreams streams(-1, output.writeEnd(), -1, kPipes, nullptr, calls);
    const std::string line(1000, 'x');
    // Sends whole lines as long as the next one still fits. With a limit of 4500, for example,
    // that would be four lines, 4000 bytes, and the line after the loop would be the one to pass
    // it. Nobody empties the pipe meanwhile, so what is collected must also fit into it, or the
    // write would block.
    for (std::size_t sent = 0; sent + line.size() <= PosixStreams::kOutputLimit;
         sent += line.size())
        streams.writeOutput(line);
    EXPECT_EQ(calls.writes, 0);
    streams.writeOutput(line);
    EXPECT_EQ(calls.writes, 1) << "what would pass the limit is written first";
}

// Ignores SIGPIPE while it lives and then puts the earlier handling back. By default the signal
// would end the whole test process at a write to a pipe without a reader; ignored, it lets that
// write fail with EPIPE, which the stream can handle.
class IgnoredPipeSignal {
public:
    IgnoredPipeSignal() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGPIPE, &ignore, &saved_);
    }
    ~IgnoredPipeSignal() { ::sigaction(SIGPIPE, &saved_, nullptr); }

private:
    struct sigaction saved_ {};
};

TEST(PosixStreamsOutput, AGoneReaderStopsTheOutputAndAFailedOneIsAFault) {
    const IgnoredPipeSignal ignored;
    struct Case {
        const char* label;
        const char* device;  // nullptr: a pipe whose reader is gone
        OutputFault fault;
    };
    const Case kCases[] = {
        {"a reader gone away: no fault, the transcript just stops", nullptr, OutputFault::none},
        {"a full device: the disk is full", "/dev/full", OutputFault::diskFull},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        Pipe gone;
        // Closed before the first write, so that this write already meets a pipe without a reader.
        gone.closeRead();
        // Every write to /dev/full fails with ENOSPC, which makes a full disk without filling one.
        const int device = c.device != nullptr ? ::open(c.device, O_WRONLY | O_CLOEXEC) : -1;
        Pipe error;
        CountingStreamCalls calls;
        PosixStreams streams(-1, c.device != nullptr ? device : gone.writeEnd(), error.writeEnd(),
                             kPipes, nullptr, calls);
        streams.writeOutput("lost");
        streams.flushOutput();
        EXPECT_EQ(calls.writes, 1);
        EXPECT_EQ(streams.outputFault(), c.fault);
        // Shows what happens to output after the failure. With a full device it must arrive on the
        // error pipe alone: "lost" is not sent after it, since the pipe holds exactly "the
        // report".
        streams.writeOutput("the report");
        streams.flushOutput();
        error.closeWrite();
        if (c.fault == OutputFault::none) {
            EXPECT_EQ(calls.writes, 1) << "nobody reads any more: no retry, no further write";
            EXPECT_EQ(readToEnd(error.readEnd()), "");
        } else {
            EXPECT_EQ(readToEnd(error.readEnd()), "the report")
                << "what follows goes to standard error";
        }
        if (device >= 0) ::close(device);
    }
}

}  // namespace
}  // namespace velmor
