// What a run, a key and a screen operation may cost, in counts that do not
// depend on the machine: system calls on the standard streams of a whole
// redirected run and of a key typed at the terminal, and writes and bytes to
// the terminal through the real renderer.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "console/Console.h"
#include "console/LineEditor.h"
#include "frame/RunFrame.h"
#include "pagefile/FileTable.h"
#include "posix/PosixStreams.h"
#include "posix/TerminalDisplay.h"
#include "posix/TerminalKeyboard.h"
#include "posix/Waits.h"
#include "support/CountingStreamCalls.h"
#include "support/FakeMachine.h"
#include "support/InputFile.h"
#include "support/MemoryDisk.h"
#include "support/PassedStreams.h"
#include "support/RecordingSink.h"
#include "support/RunRig.h"
#include "support/TerminalModel.h"
#include "support/VisibleBytes.h"
#include "terminal/TerminalProfile.h"
#include "text/Text.h"

namespace velmor::testing {
namespace {

std::vector<std::string> typicalAnswers() {
    std::vector<std::string> lines;
    const std::string all = readFixture("typical.answers");
    std::size_t start = 0;
    for (std::size_t end; (end = all.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(all.substr(start, end - start));
    return lines;
}

// ---- The standard streams of a redirected run ---------------------------------------

TEST(RedirectedRunBudget, StreamsMakeFewCallsAndTheRestOfTheInputIsHandedBack) {
    struct Case {
        const char* label;
        const char* lineEnd;
        bool linePerRead;
        int reads;  // the twelve answers fit in one block
    };
    const Case kCases[] = {
        {"LF line ends, the file in one block", "\n", false, 1},
        {"CR LF line ends, the file in one block", "\r\n", false, 1},
        {"CR line ends, the file in one block", "\r", false, 1},
        {"LF line ends, a line per read", "\n", true, 12},
        {"CR LF line ends, a line per read", "\r\n", true, 12},
    };
    const std::string rest = "what a script reads on\n";
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        std::string input;
        for (const std::string& answer : typicalAnswers()) input += answer + c.lineEnd;
        input += rest;
        InputFile file(input);
        const int output = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        ASSERT_GE(output, 0);
        CountingStreamCalls calls(c.linePerRead ? CountingStreamCalls::Reads::lineAtATime
                                                : CountingStreamCalls::Reads::asAsked);
        {
            // A line per read is how a pipe fed line by line reads: it may wait.
            PosixStreams streams(file.fd(), output, -1, StreamRoles{.inputIsFile = !c.linePerRead},
                                 nullptr, calls);
            Display display(25, 80);
            ScriptedKeyboard keyboard;
            MemoryDisk disk;
            disk.addFolder("C:\\WTOOLS");
            FakeSystem system;
            Machine machine{display, keyboard, streams, disk, system};
            const RunOutcome outcome = RunFrame(machine).run();
            EXPECT_EQ(outcome.exitCode, 0);
            EXPECT_EQ(disk.contents(kPagePath), readFixture("typical.htm"));
        }
        ::close(output);

        EXPECT_EQ(calls.reads, c.reads) << "standard input is read in blocks, not by the byte";
        EXPECT_LE(calls.writes, 13) << "at most one write per question, and one at the end";
        EXPECT_LE(calls.writes, calls.reads + 1) << "written only before a read and at the end";
        if (!c.linePerRead) {
            EXPECT_EQ(calls.writes, 1) << "a file never waits: written at the end";
        }
        EXPECT_LE(calls.seeks, 1);
        EXPECT_EQ(file.rest(), rest) << "the bytes after the last answer's line end, all of them";
    }
}

TEST(RedirectedRunBudget, LongAnswersAreReadInBlocksAndTakenInRuns) {
    // Twelve 10,000-character answers: each line is cut to 240 characters, the
    // rest refused in groups of 16 with a bell each (to standard output).
    std::string input;
    for (int line = 0; line < 12; ++line) input += std::string(10000, 'a' + line) + "\n";
    const std::string rest = "what a script reads on\n";
    InputFile file(input + rest);
    const int output = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(output, 0);
    CountingStreamCalls calls;
    FakeSystem system;
    int byteReads = 0;
    {
        PosixStreams posix(file.fd(), output, -1, StreamRoles{.inputIsFile = true}, nullptr, calls);
        PassedStreams streams(posix);
        Display display(25, 80);
        ScriptedKeyboard keyboard;
        MemoryDisk disk;
        disk.addFolder("C:\\WTOOLS");
        Machine machine{display, keyboard, streams, disk, system};
        const RunOutcome outcome = RunFrame(machine).run();
        EXPECT_EQ(outcome.exitCode, 0);
        EXPECT_NE(disk.contents(kPagePath).find("<TITLE>" + std::string(240, 'a') + "</TITLE>"),
                  std::string::npos);
        byteReads = streams.byteReads;
    }
    ::close(output);

    // A first block of 16 KiB; the file filled it, so the rest comes in blocks
    // of 64 KiB.
    const std::size_t size = input.size() + rest.size();
    ASSERT_GT(size, PosixStreams::kFileInputBlock);
    const int blocks = 1 + static_cast<int>((size - PosixStreams::kFileInputBlock +
                                             PosixStreams::kLongFileInputBlock - 1) /
                                            PosixStreams::kLongFileInputBlock);
    EXPECT_EQ(calls.reads, blocks);
    EXPECT_EQ(blocks, 3);
    EXPECT_LE(calls.writes, calls.reads + 1) << "written only before a read and at the end";
    // The line editor reads a byte itself at the start of a line and after each
    // block, and the line end; the typed characters between are taken in runs.
    EXPECT_LE(byteReads, 2 * 12 + blocks) << "not a call per byte";
    EXPECT_LE(system.signalQueries, byteReads + 12)
        << "the interruption is asked of the system per byte the editor reads, not per byte "
           "of a run";
    EXPECT_EQ(file.rest(), rest);
}

// ---- The terminal ---------------------------------------------------------------------

// A keyboard that notes how many writes the terminal had got whenever a key is
// read, so the writes can be told apart by the key they followed.
class WatchingKeyboard final : public ScriptedKeyboard {
public:
    WatchingKeyboard(const RecordingSink& sink, TerminalDisplay& display)
        : sink_(sink), display_(display) {}
    PcKey readKey() override {
        writesAtRead.push_back(sink_.writes.size());
        // The terminal's answers to the first frame's questions come before the first key.
        if (writesAtRead.size() == 1)
            for (const TerminalReport& answer : answers) display_.terminalReported(answer);
        return ScriptedKeyboard::readKey();
    }
    std::vector<std::size_t> writesAtRead;
    std::vector<TerminalReport> answers;

private:
    const RecordingSink& sink_;
    TerminalDisplay& display_;
};

// An environment variable set (or, with nullptr, unset) for the object's lifetime.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const char* value) : name_(name) {
        const char* before = std::getenv(name);
        had_ = before != nullptr;
        if (had_) before_ = before;
        value != nullptr ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    ~ScopedEnvironment() { had_ ? ::setenv(name_, before_.c_str(), 1) : ::unsetenv(name_); }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* name_;
    bool had_ = false;
    std::string before_;
};

// A 25 x 80 screen on a terminal of that size, drawn by the real renderer.
struct TerminalRig {
    TerminalRig() { disk.addFolder("C:\\WTOOLS"); }

    // A console on this machine, cleared and shown.
    Console& startConsole() {
        console.recordDisplayState();
        console.clearScreen();
        display.refresh();
        return console;
    }
    void fillWindow(std::string_view text) {
        for (int i = 0; i < 30; ++i) files.printLine(TextValue::fixed(text));
        display.refresh();
    }

    // The same bytes must leave the same picture on the terminal in both modes.
    ModelledSink sink;
    TerminalDisplay display{sink, -1, 25, 80, TerminalTraits{25, 80, true, false}};
    WatchingKeyboard keyboard{sink, display};
    MemoryStreams streams;
    MemoryDisk disk;
    FakeSystem system;
    Machine machine{display, keyboard, streams, disk, system};
    TextStore store{60000};
    Console console{machine, store};
    FileTable files{disk, console};
};

// The rows that the cursor positions (CSI row ; column H) in the bytes address.
std::set<int> rowsAddressed(const std::string& bytes) {
    static const std::regex kCursorPosition("\x1b\\[([0-9]*)(;[0-9]+)?H");
    std::set<int> rows;
    for (auto it = std::sregex_iterator(bytes.begin(), bytes.end(), kCursorPosition);
         it != std::sregex_iterator(); ++it) {
        const std::string row = (*it)[1].str();
        rows.insert(row.empty() ? 1 : std::stoi(row));
    }
    return rows;
}

TEST(TerminalBudget, AWholeRunTypedKeyByKeyWritesOncePerKeyAtMost) {
    TerminalRig rig;
    std::size_t keys = 0;
    for (const std::string& answer : typicalAnswers()) {
        for (char c : answer) rig.keyboard.pause().type(std::string(1, c));
        rig.keyboard.pause().type("\r");
        keys += answer.size() + 1;
    }
    const RunOutcome outcome = RunFrame(rig.machine).run();
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(rig.disk.contents(kPagePath), readFixture("typical.htm"));

    const std::vector<std::size_t>& at = rig.keyboard.writesAtRead;
    ASSERT_EQ(at.size(), keys);
    for (std::size_t key = 1; key < at.size(); ++key) {
        SCOPED_TRACE("after key " + std::to_string(key));
        EXPECT_LE(at[key] - at[key - 1], 1u) << "one write for the refresh before the next key";
    }
    EXPECT_EQ(rig.sink.writes.size() - at.back(), 1u)
        << "after the last key one write: what is pending and the release together";
}

// A keyboard that sums, for a whole run on a display that keeps its cells, the
// text each screen shows just before it is cleared and at the end: the rows up
// to their last character that is not a blank.
class VisibleTextKeyboard final : public ScriptedKeyboard {
public:
    explicit VisibleTextKeyboard(const CountingDisplay& display) : display_(display) {}
    PcKey readKey() override {
        if (display_.blanks != blanksSeen_) total_ += shown_;  // a clear came since
        blanksSeen_ = display_.blanks;
        shown_ = shownNow();
        return ScriptedKeyboard::readKey();
    }
    std::size_t total() const { return total_ + shownNow(); }

private:
    std::size_t shownNow() const {
        std::size_t shown = 0;
        for (int row = 1; row <= display_.rows(); ++row) shown += trimmedRow(display_, row).size();
        return shown;
    }
    const CountingDisplay& display_;
    int blanksSeen_ = 0;
    std::size_t shown_ = 0;
    std::size_t total_ = 0;
};

TEST(TerminalBudget, AWholeTypedDialogueSendsAtMost115TimesItsVisibleText) {
    const auto typeAnswers = [](ScriptedKeyboard& keyboard) {
        for (const std::string& answer : typicalAnswers()) {
            for (char c : answer) keyboard.pause().type(std::string(1, c));
            keyboard.pause().type("\r");
        }
    };
    std::size_t visibleText = 0;
    {
        CountingDisplay display(25, 80);
        VisibleTextKeyboard keyboard(display);
        MemoryStreams streams;
        MemoryDisk disk;
        disk.addFolder("C:\\WTOOLS");
        FakeSystem system;
        Machine machine{display, keyboard, streams, disk, system};
        typeAnswers(keyboard);
        ASSERT_EQ(RunFrame(machine).run().exitCode, 0);
        visibleText = keyboard.total();
    }
    ASSERT_EQ(visibleText, 871u) << "the five screens' text";

    // What a real terminal gets: the keyboard taken as the terminal's kind asks, with
    // the keypad's mode and the questions of the first frame; the answers come by the end.
    using Kind = TerminalReport::Kind;
    struct Case {
        const char* label;
        const char* term;
        const char* tmux;  // nullptr: unset
        std::vector<TerminalReport> answers;
    };
    const Case kCases[] = {
        {"xterm", "xterm-256color", nullptr, {{Kind::cursorStyle, 2}, {Kind::deviceAttributes, 0}}},
        {"tmux", "tmux-256color", "/tmp/tmux-0/default,1,0", {{Kind::deviceAttributes, 0}}},
        {"rxvt-unicode, not asked", "rxvt-unicode-256color", nullptr, {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        const KeyboardTakeOver takeOver =
            decideTerminalProfile({c.term, c.tmux != nullptr, true, std::nullopt}).keyboard;
        TerminalRig rig;
        rig.display.takeKeyboard(takeOver);
        rig.keyboard.answers = c.answers;
        typeAnswers(rig.keyboard);
        ASSERT_EQ(RunFrame(rig.machine).run().exitCode, 0);
        ASSERT_FALSE(rig.sink.writes.empty());
        EXPECT_EQ(rig.sink.writes[0].find("\x1bP$q q\x1b\\\x1b[c") != std::string::npos,
                  takeOver.cursorShapes == CursorShapes::askedFor)
            << "the questions go with the first frame where the terminal is asked";
        std::size_t sent = 0;
        for (const std::string& bytes : rig.sink.writes) sent += bytes.size();
        // 998 bytes in xterm, 1000 in tmux: the text itself, a cursor move of a byte
        // or two for most of its rows, five clears, and the take-over (with the keypad's
        // mode and the questions) and the give-back.
        EXPECT_LE(static_cast<double>(sent), 1.15 * static_cast<double>(visibleText))
            << sent << " bytes for " << visibleText << " characters of text";
        for (const TerminalModel& terminal : rig.sink.terminals)
            EXPECT_TRUE(showsWindow(terminal, rig.display, 1, 1)) << "the last screen stays";
    }
}

// What one key costs at the terminal: the bytes of the refresh after it.
struct KeyCost {
    std::string bytes;
    std::string line;  // the line the editor returned
};

// Types `line` after the title's prompt (on the window's bottom row when
// `atTheFoot`), moves the cursor `left` characters back, switches insert mode
// on when asked and types `more`, then the key alone, then Enter.
KeyCost costOfKey(TerminalRig& rig, const std::string& line, int left, bool insertMode,
                  const char* more, PcKey key, bool atTheFoot) {
    Console& console = rig.startConsole();
    if (atTheFoot) rig.fillWindow("a line of text");
    console.writeText("Please input a Title for your Page? ");
    rig.keyboard.type(line);
    for (int i = 0; i < left; ++i) rig.keyboard.extended(75);
    if (insertMode) rig.keyboard.extended(82);
    rig.keyboard.type(more).pause().key(key.character, key.scanCode).pause().type("\r");
    KeyCost cost;
    cost.line = editLine(console);
    const std::vector<std::size_t>& at = rig.keyboard.writesAtRead;
    for (std::size_t write = at[at.size() - 2]; write < at.back(); ++write)
        cost.bytes += rig.sink.writes[write];
    return cost;
}

TEST(TerminalBudget, AKeyCostsNoMoreThanAShellsLineEditorSendsForIt) {
    // GNU readline sends for these keys in the middle of a line: insert 5 bytes,
    // Backspace 5, Del 4, Left and Right 1 to 3, a blank typed at the end 1.
    // The figures here are what this system sends: the terminal's own insert
    // and delete of characters, and the shortest cursor motion.
    const std::string forty = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN";
    const std::string sixty = forty + "OPQRSTUVWXYZ01234567";
    const PcKey x{'x', 45};
    const PcKey backspace{8, 14};
    const PcKey del{0, 83};
    const PcKey leftKey{0, 75};
    const PcKey rightKey{0, 77};
    struct Case {
        const char* label;
        std::string line;
        int left;  // characters the cursor is moved back from the end
        bool insertMode;
        const char* more;  // typed after that, before the key
        PcKey key;
        bool atTheFoot;
        std::size_t most;
        std::string result;
    };
    const Case kCases[] = {
        // Topic: the middle of a line, 20 characters after the cursor.
        {"a character inserted", forty, 20, true, "", x, false, 4,
         forty.substr(0, 20) + "x" + forty.substr(20)},
        {"a character typed over another", forty, 20, false, "", x, false, 1,
         forty.substr(0, 20) + "x" + forty.substr(21)},
        {"Backspace", forty, 20, false, "", backspace, false, 4,
         forty.substr(0, 19) + forty.substr(20)},
        {"Del", forty, 20, false, "", del, false, 3, forty.substr(0, 20) + forty.substr(21)},
        {"Left", forty, 20, false, "", leftKey, false, 1, forty},
        {"Right", forty, 20, false, "", rightKey, false, 1, forty},
        // Topic: a run of equal characters, where the first cell that differs
        // is the line's last: the edit is still moved at the cursor.
        {"Backspace among equal characters", std::string(40, 'a'), 20, false, "", backspace, false,
         4, std::string(39, 'a')},
        {"Del among equal characters", std::string(40, 'a'), 20, false, "", del, false, 3,
         std::string(39, 'a')},
        {"inserted among equal characters", std::string(40, 'a'), 20, true, "", PcKey{'a', 30},
         false, 4, std::string(41, 'a')},
        // Topic: the end of the line.
        {"Right at the end types a blank", forty, 0, false, "", rightKey, false, 1, forty + " "},
        {"a character typed at the end", forty, 0, false, "", x, false, 1, forty + "x"},
        // Topic: a line that wraps onto the next row: the cell carried across
        // the row's end is drawn there.
        {"inserted in a wrapped line", sixty, 40, true, "", x, false, 17,
         sixty.substr(0, 20) + "x" + sixty.substr(20)},
        {"Backspace in a wrapped line", sixty, 40, false, "", backspace, false, 22,
         sixty.substr(0, 19) + sixty.substr(20)},
        {"Del in a wrapped line", sixty, 40, false, "", del, false, 21,
         sixty.substr(0, 20) + sixty.substr(21)},
        // Topic: the window's bottom row: a line that grows onto a new row
        // scrolls the window.
        {"inserted at the window's foot, the line growing a row", sixty.substr(0, 43), 30, true,
         "w", x, true, 15, sixty.substr(0, 13) + "wx" + sixty.substr(13, 30)},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        TerminalRig rig;
        const KeyCost cost =
            costOfKey(rig, c.line, c.left, c.insertMode, c.more, c.key, c.atTheFoot);
        EXPECT_EQ(cost.line, c.result);
        EXPECT_LE(cost.bytes.size(), c.most) << visible(cost.bytes);

        for (const TerminalModel& terminal : rig.sink.terminals)
            EXPECT_TRUE(showsWindow(terminal, rig.display, 1, 1)) << visible(cost.bytes);
    }
}

TEST(TerminalBudget, ATypedCharacterAtTheEndOfALineCostsAtMost3Bytes) {
    struct Case {
        const char* label;
        bool onTheWindowsBottomRow;
        int typedBefore;  // characters of the line before the key, after "Q? "
    };
    // The middle of a row is in KeyboardAndScreen.AKeystrokeCostsTheTerminalAFewBytes;
    // these are the ends of rows, of the line and of the window.
    const Case kCases[] = {
        {"the character that fills the row's last column", false, 76},
        {"the character that starts the next row", false, 77},
        {"the 255th character", false, 254},
        {"the character that fills the window's bottom row: the window scrolls", true, 76},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        TerminalRig rig;
        Console& console = rig.startConsole();
        if (c.onTheWindowsBottomRow) rig.fillWindow("a line of text");
        console.writeText("Q? ");
        const std::string typed(static_cast<std::size_t>(c.typedBefore), 'a');
        rig.keyboard.type(typed).pause().type("x").pause().type("\r");
        EXPECT_EQ(editLine(console), typed + "x");
        const std::vector<std::size_t>& at = rig.keyboard.writesAtRead;
        ASSERT_GE(at.size(), 2u);
        const std::size_t before = at[at.size() - 2];  // when the x was read
        ASSERT_EQ(at.back() - before, 1u) << "one write";
        const std::string& bytes = rig.sink.writes[before];
        EXPECT_LE(bytes.size(), 3u) << visible(bytes);
        EXPECT_NE(bytes.find('x'), std::string::npos) << visible(bytes);
        for (const TerminalModel& terminal : rig.sink.terminals)
            EXPECT_TRUE(showsWindow(terminal, rig.display, 1, 1)) << visible(bytes);
    }
}

// The system calls of a key typed at typing speed: the waits' polls, the keyboard's reads
// and the refresh's write, counted from the wait the key arrived at to the wait for the
// next one. A key is sent only once the editor waits for it, as at typing speed.
TEST(TerminalBudget, AKeyTypedAtTypingSpeedCostsAtMostFourSystemCalls) {
    class CountingCalls final : public WaitCalls, public KeyboardCalls, public WriteCalls {
    public:
        int poll(pollfd* entries, nfds_t count, int timeout) override {
            if (timeout < 0 && atWait) atWait();
            ++calls;
            if (timeout > 0) ++timedWaits;
            return WaitCalls::poll(entries, count, timeout);
        }
        ssize_t read(int fd, void* buffer, std::size_t count) override {
            ++calls;
            return KeyboardCalls::read(fd, buffer, count);
        }
        ssize_t write(int, const void*, std::size_t count) override {
            ++calls;
            return static_cast<ssize_t>(count);
        }
        std::function<void()> atWait;
        int calls = 0;
        int timedWaits = 0;
    };
    struct Case {
        const char* label;
        std::string key;
        int calls;
        int timedWaits;  // a wait with a time only where an Esc needs one
    };
    const Case kCases[] = {
        {"a character at the end of the line: the wait, its read, a look, a write", "x", 4, 0},
        {"Backspace", "\x7f", 4, 0},
        {"Up: its three bytes read one after the other", "\x1b[A", 6, 0},
        {"Esc: the wait, a read, a read of nothing more, the short wait, a look, a write", "\x1b",
         6, 1},
        // The first byte is read alone, so that nothing past the key is taken; it says how
        // many more are the key's, read at once.
        {"a glyph of two bytes: two reads", "\xc3\xa9", 5, 0},
        {"a glyph of four bytes", "\xf0\x9f\x98\x80", 5, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        int fds[2];
        ASSERT_EQ(::pipe2(fds, O_NONBLOCK), 0);
        CountingCalls calls;
        Waits waits(nullptr, calls);
        TerminalKeyboard keyboard(fds[0], waits, {}, ReadsWait::never, calls);
        FdSink sink(-1, &waits, calls);
        TerminalDisplay display(sink, -1, 25, 80, TerminalTraits{25, 80, true, false});
        MemoryStreams streams;
        MemoryDisk disk;
        FakeSystem system;
        Machine machine{display, keyboard, streams, disk, system};
        TextStore store{60000};
        Console console(machine, store);
        console.recordDisplayState();
        console.clearScreen();
        console.writeText("Q? ");
        // The line before the key, then the key, then Enter, each at a wait of its own.
        const std::vector<std::string> keys = {std::string(76, 'a'), c.key, "\r"};
        std::size_t sent = 0;
        std::vector<int> callsAtWait;
        std::vector<int> timedAtWait;
        calls.atWait = [&] {
            callsAtWait.push_back(calls.calls);
            timedAtWait.push_back(calls.timedWaits);
            if (sent < keys.size()) {
                const std::string& key = keys[sent++];
                ASSERT_EQ(::write(fds[1], key.data(), key.size()),
                          static_cast<ssize_t>(key.size()));
            }
        };
        editLine(console);
        ::close(fds[0]);
        ::close(fds[1]);
        ASSERT_EQ(callsAtWait.size(), keys.size());
        // From the wait the key arrived at to the next wait.
        EXPECT_EQ(callsAtWait[2] - callsAtWait[1], c.calls);
        EXPECT_EQ(timedAtWait[2] - timedAtWait[1], c.timedWaits);
    }
}

TEST(TerminalBudget, TheWindowScrollsByTheScrollRegionNotByARepaint) {
    constexpr std::string_view kLine = "Now were going to enter web site links for your table";
    struct Case {
        const char* label;
        int linesBefore;   // 23 fill the window but for its bottom row; more scroll it
        bool regionSet;    // the scroll's write sets the scroll region
        std::size_t most;  // bytes besides the new row's text
    };
    const Case kCases[] = {
        // The region, a cursor position at its bottom (the region homes the
        // cursor), the line feed there, and a carriage return and line feed to
        // the row the text goes to before the scroll.
        {"the first scroll: the region is set", 23, true, 15},
        // The text's carriage return and line feed, then those of the scroll.
        {"a later scroll: the region stays set", 30, false, 4},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        TerminalRig rig;
        Console& console = rig.startConsole();
        for (int i = 0; i < c.linesBefore; ++i) printTo(console, "a line of text");
        rig.display.refresh();
        const std::size_t before = rig.sink.writes.size();
        const unsigned long scrollsBefore = console.scrollCount();
        printTo(console, kLine);  // on the bottom row: the window scrolls
        rig.display.refresh();
        ASSERT_EQ(console.scrollCount() - scrollsBefore, 1u);
        ASSERT_EQ(rig.sink.writes.size(), before + 1);
        const std::string& bytes = rig.sink.writes.back();

        for (const TerminalModel& terminal : rig.sink.terminals)
            EXPECT_TRUE(showsWindow(terminal, rig.display, 1, 1)) << visible(bytes);
        EXPECT_EQ(bytes.find("\x1b[2J"), std::string::npos) << "no erase: " << visible(bytes);
        EXPECT_EQ(bytes.find("\x1b[1;24r") != std::string::npos, c.regionSet) << visible(bytes);
        // Only the bottom margin, where the line feed scrolls, and the row the new
        // text moved to are drawn on: the rows that moved are not sent again.
        for (int row : rowsAddressed(bytes)) EXPECT_TRUE(row == 23 || row == 24) << row;
        EXPECT_LE(bytes.size(), c.most + kLine.size())
            << "a few bytes and the new row's text: " << visible(bytes);
    }
}

TEST(TerminalBudget, AClearIsTheTerminalsOwnErase) {
    TerminalRig rig;
    Console& console = rig.startConsole();
    for (int row = 1; row <= 24; ++row)
        for (int column = 1; column <= 80; ++column)
            rig.display.cell(row, column).character = static_cast<std::uint8_t>('A' + row);
    rig.display.refresh();
    const std::size_t before = rig.sink.writes.size();
    console.clearScreen();
    rig.display.refresh();
    ASSERT_EQ(rig.sink.writes.size(), before + 1);
    const std::string& bytes = rig.sink.writes.back();
    EXPECT_EQ(visible(bytes), visible("\x1b[2J")) << "the erase alone; the cursor stays";
}

}  // namespace
}  // namespace velmor::testing
