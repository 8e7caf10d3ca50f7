// Answers read from a file by the real streams, in blocks: the line editor takes
// runs of typed bytes out of a block, and gives what reading every byte by
// itself gives, across block boundaries too.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <string>

#include "posix/PosixStreams.h"
#include "support/AnswerSession.h"
#include "support/CountingStreamCalls.h"
#include "support/FakeMachine.h"
#include "support/InputFile.h"
#include "support/PassedStreams.h"
#include "support/VisibleBytes.h"

namespace velmor::testing {
namespace {

// A file is read in a first block, then, once that is full, in longer ones.
constexpr std::size_t kBlock = PosixStreams::kFileInputBlock;
constexpr std::size_t kLongBlock = PosixStreams::kLongFileInputBlock;

std::string letters(std::size_t count, std::size_t from = 0) {
    static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += kAlphabet[(from + i) % 36];
    return text;
}

struct Session {
    SessionOutcome outcome;
    std::string transcript;
    int reads = 0;
    std::string rest;  // what a program reading the same file on gets
};

// Up to `answers` questions answered from a file holding `input`, standard
// output to another file.
Session askFromFile(const std::string& input, bool outputRedirected, bool readAhead, int answers) {
    InputFile in(input);
    InputFile out("");
    CountingStreamCalls calls;
    Session session;
    {
        PosixStreams posix(in.fd(), out.fd(), -1,
                           StreamRoles{.outputIsConsole = !outputRedirected, .inputIsFile = true},
                           nullptr, calls);
        PassedStreams streams(posix);
        streams.offersReadAhead = readAhead;
        FakeSystem system;
        SessionRig rig(streams, system, outputRedirected);
        session.outcome = rig.ask(answers);
        streams.flushOutput();
        streams.handBackUnreadInput(rig.console.state().lastInputLineEnd);
    }
    session.reads = calls.reads;
    session.rest = in.rest();
    ::lseek(out.fd(), 0, SEEK_SET);
    session.transcript = out.rest();
    return session;
}

TEST(RedirectedBlocks, RunsTakenFromTheBlocksGiveWhatReadingEachByteGives) {
    struct Case {
        const char* label;
        std::string input;
        int answers;  // questions asked before the run ends (the rest is handed back)
    };
    const std::string toBlockEnd = letters(kBlock - 1);  // the next byte ends the block
    const Case kCases[] = {
        // Topic: line ends at a block boundary.
        {"CR LF split by a block boundary", toBlockEnd + "\r\nnext\r\nrest\n", 2},
        {"a CR that ends a block, then no LF", toBlockEnd + "\rnext\nrest\n", 2},
        {"an LF that ends a block", toBlockEnd + "\nnext\nrest\n", 2},
        {"the last answer's CR ends a block, its LF is handed back as part of it",
         toBlockEnd + "\r\nrest\n", 1},
        {"the last answer's CR ends a block, what follows is handed back", toBlockEnd + "\rrest\n",
         1},
        // Topic: runs across blocks.
        {"long lines over three blocks",
         letters(50000) + "\n" + letters(40000, 7) + "\r\n" + "rest\n", 2},
        {"CR LF split by the second block's end",
         letters(kBlock - 1) + "\n" + letters(kLongBlock - 1) + "\r\nnext\r\nrest\n", 3},
        {"a group of 16 split by a block boundary, in insert mode",
         letters(kBlock - 9) + "\x0b\x12" + letters(30) + "\n" + "rest\n", 1},
        {"editing codes at block boundaries",
         letters(kBlock - 1) + "\x08" + letters(kLongBlock - 1) + "\x1b" + letters(300) + "\n", 1},
        {"253 and 0 at block boundaries",
         letters(kBlock - 1) + "\xfd" + letters(kLongBlock - 1) + std::string(1, '\0') +
             letters(100) + "\n",
         1},
        // Topic: the end of input.
        {"the end of input inside a run after several blocks", letters(9000), 2},
        {"the end of input right at a block's end", letters(kBlock), 2},
    };
    for (const Case& c : kCases) {
        for (const bool outputRedirected : {false, true}) {
            SCOPED_TRACE(std::string(c.label) +
                         (outputRedirected ? ", output redirected" : ", output on the screen"));
            const Session byKey = askFromFile(c.input, outputRedirected, false, c.answers);
            const Session byRun = askFromFile(c.input, outputRedirected, true, c.answers);
            EXPECT_EQ(firstDifference(byRun.outcome, byKey.outcome), "");
            EXPECT_EQ(visible(byRun.transcript), visible(byKey.transcript));
            EXPECT_EQ(byRun.reads, byKey.reads) << "the same blocks, read at the same points";
            EXPECT_EQ(visible(byRun.rest), visible(byKey.rest));
        }
    }
}

// The longest stretch of a display's events between two refreshes.
std::size_t longestUndrawn(const std::string& events) {
    std::size_t longest = 0;
    std::size_t stretch = 0;
    for (const char kind : events) {
        stretch = kind == '|' ? 0 : stretch + 1;
        longest = std::max(longest, stretch);
    }
    return longest;
}

TEST(RedirectedBlocks, AScreenOverAFileHoldsNoMoreUndrawnThanABlockBrings) {
    // A file never makes a read wait, so the screen over it is not shown at each
    // read; still what it holds undrawn (a bell, a scroll) must not grow with the
    // file, or a long file of answers takes memory without bound. Each input
    // brings several times more events than one long block of the file can.
    struct Case {
        const char* label;
        std::string input;
        int answers;
    };
    constexpr int kEmptyAnswers = 5 * static_cast<int>(kLongBlock);
    const Case kCases[] = {
        {"a long answer's bells, a bell for every 16 bytes past the line's limit",
         letters(kBlock + 40 * kLongBlock) + "\n", 1},
        {"the scrolls of many empty answers, a scroll each", std::string(kEmptyAnswers, '\n'),
         kEmptyAnswers},
        {"Ctrl+G typed, a bell each", std::string(5 * kLongBlock, '\x07') + "\n", 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        const Session session = askFromFile(c.input, false, true, c.answers);
        EXPECT_EQ(session.outcome.end, "answers");
        EXPECT_LE(longestUndrawn(session.outcome.events), kLongBlock + kLongBlock / 4)
            << "events held undrawn";
    }
}

}  // namespace
}  // namespace velmor::testing
