// Whole runs through the run frame: the page file against fixtures, the blocks
// that reach the disk, the redirected transcript, and every way a run ends.
#include <gtest/gtest.h>

#include "support/RunRig.h"

namespace velmor::testing {
namespace {

// The twelve answers of a fixture as typed lines.
std::vector<std::string> fixtureLines(const std::string& name) {
    // Splits on '\n' and leaves it out of each line, because the callers type "\r" for Enter after
    // it. An empty answer gives an empty string and still counts as a line. Text after the last
    // '\n' is not returned, so an answers file has to end its last answer with a line end.
    std::vector<std::string> lines;
    std::string all = readFixture(name + ".answers");
    std::size_t start = 0;
    for (std::size_t end; (end = all.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(all.substr(start, end - start));
    return lines;
}

// Division rounded up: a last block that is partly filled still costs a write. 588 bytes give 1099
// / 512 = 2 blocks, 512 bytes give 1023 / 512 = 1, and 0 bytes give 0.
std::size_t blocksOf(std::size_t bytes) { return (bytes + 511) / 512; }

// The same answers go in by two routes, as a file on standard input and as keys, and both must
// give the same page byte for byte.
TEST(WholeRun, PageMatchesTheFixtureTypedOrRedirected) {
    for (const char* name : {"typical", "empty", "special"}) {
        const std::string expected = readFixture(std::string(name) + ".htm");
        // An empty fixture would turn the comparisons below into a check that nothing was written.
        // The assertion leaves the whole test at that point, so the fixtures after it are not run
        // either.
        ASSERT_FALSE(expected.empty()) << name;
        for (bool redirected : {false, true}) {
            SCOPED_TRACE(std::string(name) + (redirected ? " redirected" : " typed"));
            RunRig rig;
            if (redirected) {
                rig.redirect({.input = true, .output = true});
                rig.streams.input = readFixture(std::string(name) + ".answers");
            } else {
                // Enter arrives from the keyboard as "\r", while the answers file that is
                // redirected ends its lines with '\n'. The lines are therefore split and typed
                // again, not passed on as they stand.
                for (const std::string& line : fixtureLines(name))
                    rig.keyboard.type(line).type("\r");
            }
            const RunOutcome outcome = rig.run();
            EXPECT_EQ(outcome.end, RunOutcome::End::orderly);
            EXPECT_EQ(outcome.exitCode, 0);
            EXPECT_EQ(rig.page(), expected);
            // One cut and one write per 512-byte block, nothing else.
            EXPECT_EQ(rig.disk.cuts(), 1);
            // The exact count shows that the page is gathered into blocks before it goes to the
            // disk. A write for each page line would give the same bytes but fail here.
            EXPECT_EQ(rig.disk.writeSizes().size(), blocksOf(expected.size()));
            EXPECT_EQ(rig.disk.openHandles(), 0);
        }
    }
}

TEST(WholeRun, RedirectedTranscriptIsExact) {
    RunRig rig;
    rig.redirect({.input = true, .output = true});
    // Thirteen lines for twelve answers: "red,blue" is refused at the background question because
    // of its comma, which brings "Redo from start" and the same question again, and "red" then
    // answers it. Answers read from a file are echoed into the transcript, each followed by a line
    // end.
    rig.streams.input = "T\nk1\nk2\nk3\nk4\nred,blue\nred\nblue\nn\ng\nl\no\ne@x\n";
    EXPECT_EQ(rig.run().exitCode, 0);
    const std::string expected =
        "\r\n"
        "Please input a Title for your Page? T\r\n"
        "\r\n"
        "Please input 4 keywords for search engines that describe your page\r\n"
        "\r\n"
        "Keyword 1? k1\r\nKeyword 2? k2\r\nKeyword 3? k3\r\nkeyword 4? k4\r\n"
        "\r\n"
        "Lets set a background color and text color for your page\r\n"
        "Just call it by its simple name...IE..white...blue...\r\n"
        "\r\n"
        "Background color?? red,blue\r\n\r\nRedo from start\r\n"
        "Background color?? red\r\n"
        "Text color?? blue\r\n"
        "\r\n"
        "Now were going to enter web site links for your table\r\n"
        "You can enter these in this format: www.XYZ.com/XYZ.html\r\n"
        "Subsitute the real path to your page for XYZ...\r\n"
        "\r\n"
        "Input the link to your NEWS page? n\r\n"
        "Input the link to your GAMES page? g\r\n"
        "Input the link to your LINKS page? l\r\n"
        "Input the link to a page for OTHER? o\r\n"
        "\r\n"
        "Now lets post your email address on your webpage\r\n"
        "So that others might contact your regarding your page\r\n"
        "You enter this is this format: yourname@XYZ.com\r\n"
        "\r\n"
        "Email address? ? e@x\r\n";
    EXPECT_EQ(rig.streams.allOutput(), expected);
    // Twelve questions and the end make 13. The background question that is asked twice gets no
    // extra write in this bound.
    EXPECT_LE(rig.streams.outputWrites, 13) << "at most one write per question and one at the end";
    EXPECT_TRUE(rig.streams.handedBack);
}

TEST(WholeRun, ScreensReadAsTheDialogueShowsThem) {
    RunRig rig;
    rig.keyboard.type("T\rk1\rk2\rk3\rk4\rwhite\rblack\rn\rg\rl\ro\r").pause().type("me@x\r");
    // The fifth screen stays after the orderly end.
    EXPECT_EQ(rig.run().end, RunOutcome::End::orderly);
    // Just the last of the five screens is left. Rows 1 to 6 read like the end of the redirected
    // transcript, from the blank line before "Now lets post" on, so each earlier screen must have
    // been cleared before the next was drawn.
    EXPECT_EQ(rig.row(1), "");
    EXPECT_EQ(rig.row(2), "Now lets post your email address on your webpage");
    EXPECT_EQ(rig.row(3), "So that others might contact your regarding your page");
    EXPECT_EQ(rig.row(4), "You enter this is this format: yourname@XYZ.com");
    EXPECT_EQ(rig.row(5), "");
    EXPECT_EQ(rig.row(6), "Email address? ? me@x");
    EXPECT_EQ(rig.display.recordRow(), 7) << "the cursor below the last answer";
    EXPECT_EQ(rig.display.recordColumn(), 1);
    EXPECT_TRUE(rig.display.cursorVisible());
    // With output on the console the dialogue is drawn on the display directly, so nothing of it
    // may turn up in the standard streams.
    EXPECT_EQ(rig.streams.allOutput(), "") << "nothing printed after the last answer";
}

TEST(WholeRun, InterruptionAtTheTitleKeepsTheFirstTwoLines) {
    RunRig rig;
    // An older, longer page is put there first. The page compared below is 16 bytes long, so the
    // test also fails if any of the 10000 old bytes outlive the interruption.
    rig.disk.addFile(kPagePath, std::string(10000, 'o'));
    // "\x03" is the Ctrl+C key. The interruption and the return prompt both drop keys typed ahead,
    // so "k" comes after a pause: typed straight after Ctrl+C it would be dropped and the prompt
    // would find no key.
    rig.keyboard.type("My ti\x03").pause().type("k");
    const RunOutcome outcome = rig.run();
    EXPECT_EQ(outcome.end, RunOutcome::End::interrupted);
    EXPECT_EQ(outcome.signal, 0) << "main ends the process by SIGINT";
    // Both lines were printed before the title was asked, and 16 bytes are far from a full block,
    // so it is the closing of the file at the end that brings them to the disk. The unfinished
    // title "My ti" leaves no trace in the page.
    EXPECT_EQ(rig.page(), "<HTML>\r\n<HEAD>\r\n");
    EXPECT_EQ(rig.row(2), "Please input a Title for your Page? My ti*Break*");
    EXPECT_EQ(rig.row(3), "Hit any key to return to system");
    EXPECT_EQ(rig.display.recordRow(), 4);
    EXPECT_EQ(rig.keyboard.readsPastEnd, 0) << "the key after the prompt ended the wait";
    EXPECT_EQ(rig.system.pauses, 1);
}

TEST(WholeRun, InterruptionBySignalShowsBreakWithoutThePrompt) {
    RunRig rig;
    rig.system.signal = 15;
    // key(0, 0) is the Ctrl+Break that a signal puts in the way of the waiting read. It wakes the
    // question, and the pending signal number then tells this end from one by the Ctrl+C key.
    rig.keyboard.type("ab").key(0, 0);
    const RunOutcome outcome = rig.run();
    EXPECT_EQ(outcome.end, RunOutcome::End::interrupted);
    // The number comes out of the run unchanged, where an interruption by the key gives 0.
    EXPECT_EQ(outcome.signal, 15);
    EXPECT_EQ(rig.row(2), "Please input a Title for your Page? ab*Break*");
    EXPECT_EQ(rig.row(3), "");
    EXPECT_EQ(rig.system.pauses, 0);
}

TEST(WholeRun, InterruptionWithRedirectedOutputWritesBreakThere) {
    RunRig rig;
    rig.redirect({.input = false, .output = true});
    rig.keyboard.type("ab\x03");
    EXPECT_EQ(rig.run().end, RunOutcome::End::interrupted);
    // The typed "ab" is missing here, unlike answers read from a file, which the transcript
    // repeats. "*Break*" follows the question directly and no line end comes after it.
    EXPECT_EQ(rig.streams.allOutput(), "\r\nPlease input a Title for your Page? *Break*");
    EXPECT_EQ(rig.system.pauses, 0);
}

TEST(WholeRun, InterruptionDropsTypedKeysOnlyWhenTheyAreTheRunsKeys) {
    // Keys typed at the terminal while the answers come from a file are not
    // the run's: they stay for the shell. From the terminal, the interruption
    // drops what was typed ahead.
    for (bool redirected : {false, true}) {
        SCOPED_TRACE(redirected ? "answers from a file" : "keys from the terminal");
        RunRig rig;
        // A signal is used and not Ctrl+C because it shows no return prompt. The prompt drops
        // typed-ahead keys too, and with it the count below could not be put down to the
        // interruption alone.
        rig.system.signal = 15;
        if (redirected) {
            rig.redirect({.input = true, .output = false});
            // One answer only: the run has to end as an interruption, not with the fatal error
            // that a question gives when the input has ended.
            rig.streams.input = "My page\n";
        } else {
            rig.keyboard.type("ab").key(0, 0);
        }
        EXPECT_EQ(rig.run().end, RunOutcome::End::interrupted);
        EXPECT_EQ(rig.keyboard.discards, redirected ? 0 : 1);
    }
}

TEST(WholeRun, MissingFolderReportsOnRowTwoAndCreatesNothing) {
    RunRig rig;
    // A fresh MemoryDisk has no folder for the page, so opening the page file fails before the
    // first question is asked.
    rig.disk = MemoryDisk();
    rig.keyboard.pause().type("k");
    const RunOutcome outcome = rig.run();
    EXPECT_EQ(outcome.end, RunOutcome::End::fatal);
    EXPECT_EQ(outcome.exitCode, 76);
    EXPECT_EQ(rig.row(1), "");
    // 003A is the offset that the table of report offsets pins for opening the page file. It
    // changes if that step of the dialogue moves.
    EXPECT_EQ(rig.row(2), "Path not found in module VELMOR   at address 1234:003A");
    EXPECT_EQ(rig.row(3), "");
    // A fatal report is followed by a blank row before the prompt, so the prompt is on row 4 and
    // the cursor on row 5. After "*Break*" the prompt comes on the very next row.
    EXPECT_EQ(rig.row(4), "Hit any key to return to system");
    EXPECT_EQ(rig.display.recordRow(), 5);
    EXPECT_EQ(rig.display.recordColumn(), 1);
    EXPECT_FALSE(rig.disk.fileExists(kPagePath));
    // The missing folder is noticed before a create is tried. Counting the calls shows this, where
    // a missing file alone could also mean a create that failed.
    EXPECT_EQ(rig.disk.count(DiskCall::create), 0);
}

TEST(WholeRun, MissingFolderWithRedirectedOutputReportsThereWithoutWaiting) {
    RunRig rig;
    rig.disk = MemoryDisk();
    rig.redirect({.input = false, .output = true});
    EXPECT_EQ(rig.run().exitCode, 76);
    EXPECT_EQ(rig.streams.allOutput(),
              "\r\nPath not found in module VELMOR   at address 1234:003A\r\n");
    // No key is typed in this test. With the report in a file there is no prompt on the screen to
    // answer, so the run must end without reading the keyboard.
    EXPECT_EQ(rig.keyboard.reads, 0);
}

TEST(WholeRun, DiskFullKeepsWhatTheDiskAccepted) {
    RunRig rig;
    rig.redirect({.input = true, .output = true});
    rig.streams.input = readFixture("special.answers");
    // 700 lies inside the second block: the first 512 bytes fit whole, then 188 of the next. The
    // page must keep those 188 as well, not fall back to the last whole block.
    rig.disk.acceptOnly(700);
    const RunOutcome outcome = rig.run();
    EXPECT_EQ(outcome.exitCode, 61);
    EXPECT_EQ(rig.page(), readFixture("special.htm").substr(0, 700));
    EXPECT_NE(rig.streams.allOutput().find("\r\nDisk full in module VELMOR   at address 1234:"),
              std::string::npos);
}

// A page that is a named pipe whose reader stalls: Ctrl+C typed while a block's
// write waits abandons it, as the critical error abandons a call. The page holds
// what reached it, the channel is not waited on again, and the run ends as the
// interruption, also when the write was the close's, after the last answer.
// A transcript that cannot be written ends the run with the error of a failed page
// write, once, with its report; the page holds what was printed, whole lines.
TEST(WholeRun, ATranscriptThatCannotBeWrittenEndsTheRun) {
    struct Case {
        const char* label;
        bool keysTyped;  // else the answers come from a file
        OutputFault fault;
        int status;
    };
    const Case kCases[] = {
        {"answers from a file, a full disk", false, OutputFault::diskFull, 61},
        {"answers from a file, a device that fails", false, OutputFault::deviceError, 57},
        {"answers typed, a full disk", true, OutputFault::diskFull, 61},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        RunRig rig;
        // Output is redirected in both branches, since on the console there would be no transcript
        // whose write could fail. Only the source of the answers differs.
        if (c.keysTyped) {
            rig.redirect({.input = false, .output = true});
            for (const std::string& line : fixtureLines("typical"))
                rig.keyboard.type(line).type("\r");
        } else {
            rig.redirect({.input = true, .output = true});
            rig.streams.input = readFixture("typical.answers");
        }
        rig.streams.failsWith = c.fault;
        const RunOutcome outcome = rig.run();
        EXPECT_EQ(outcome.end, RunOutcome::End::fatal);
        EXPECT_EQ(outcome.exitCode, c.status);
        const std::string out = rig.streams.allOutput();
        // The first and the last match are the same when the text occurs once. They are also
        // equal, both npos, when it does not occur, as with the failing device, so the next check
        // is the one that requires a report.
        EXPECT_EQ(out.find("Disk full"), out.rfind("Disk full")) << "reported once";
        // The exit status is also the error number, so the expected words of the report are looked
        // up from it: 61 gives the text of a full disk.
        EXPECT_NE(out.find(std::string(errorText(static_cast<std::uint16_t>(c.status)).value()) +
                           " in module VELMOR   at address"),
                  std::string::npos)
            << out;
        const std::string page = rig.page();
        // How far the page got depends on when the transcript was first written out, so the test
        // asks for a beginning of the fixture and not for a fixed length. A page longer than the
        // fixture fails too, since substr stops at the fixture's end.
        EXPECT_EQ(readFixture("typical.htm").substr(0, page.size()), page);
        EXPECT_TRUE(page.empty() || page.ends_with("\r\n")) << "whole lines";
    }
}

TEST(WholeRun, CtrlCTypedWhileThePageWaitsEndsTheRun) {
    // Twice 255 is 510, two bytes short of a block, so the page lines around the two copies are
    // enough to pass 512 before the last questions are reached.
    const std::string longTitle(255, 't');
    // Twelve empty answers make the 588-byte page: one block of 512 and 76 bytes left for the
    // close. A stall after 100 bytes stops the first write, and one after 530 stops the second
    // with 18 of its bytes taken.
    const std::string twelveEnters(12, '\r');
    struct Case {
        const char* label;
        std::string typed;
        std::uint32_t stallAfter;  // the page bytes the reader takes
        std::size_t blockWrites;   // the writes made, the abandoned one the last
    };
    const Case kCases[] = {
        // The title twice fills the first block when the colours are in.
        {"a block written amid the dialogue", longTitle + "\rk1\rk2\rk3\rk4\rwhite\rblack\r", 100,
         1},
        {"the block written after the last answer", twelveEnters, 100, 1},
        {"the rest written at the close", twelveEnters, 530, 2},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        RunRig rig;
        // None of these strings holds "\x03" and no signal is set, so the interruption has to come
        // out of the stalled write itself.
        rig.keyboard.type(c.typed);
        rig.disk.stallAfter(c.stallAfter);
        const RunOutcome outcome = rig.run();
        EXPECT_EQ(outcome.end, RunOutcome::End::interrupted);
        EXPECT_EQ(outcome.signal, 0) << "the key, not a signal";
        EXPECT_EQ(rig.page().size(), c.stallAfter) << "what reached the page";
        EXPECT_EQ(rig.disk.openHandles(), 0);
        // The abandoned write counts as made. In the first two cases the close still finds a page
        // that is not finished, and a second write there would wait on the same stalled reader
        // again.
        EXPECT_EQ(rig.disk.writeSizes().size(), c.blockWrites)
            << "no write after the abandoned one";
        // The row of "*Break*" depends on the screen that was showing when the write stalled, so
        // it is searched for. The prompt is then expected one row below it, which needs a row that
        // was found.
        int breakRow = 0;
        for (int row = 1; row <= 25 && breakRow == 0; ++row)
            if (rig.row(row).find("*Break*") != std::string::npos) breakRow = row;
        ASSERT_NE(breakRow, 0) << "*Break* shown";
        EXPECT_EQ(rig.row(breakRow + 1), "Hit any key to return to system");
    }
}

TEST(WholeRun, FailedCloseInTheEndSequenceIsReportedAndTheEndRunsAgain) {
    RunRig rig;
    rig.redirect({.input = true, .output = true});
    // The page so far is 38 bytes (8 + 8 + 22), less than a block, so nothing has reached the disk
    // when the second question fails. The first write is the one at the close, and it fails as
    // well: one error happens while the run is ending from another.
    rig.streams.input = "title\n";  // ends before the second answer
    rig.disk.acceptOnly(10);        // the close cannot write the block
    const RunOutcome outcome = rig.run();
    EXPECT_EQ(outcome.exitCode, 61) << "the last report names the failed close";
    const std::string out = rig.streams.allOutput();
    const std::size_t first = out.find("Input past end of file in module");
    const std::size_t second = out.find("Disk full in module");
    ASSERT_NE(first, std::string::npos);
    ASSERT_NE(second, std::string::npos);
    EXPECT_LT(first, second);
    // Ten bytes are the first line with its line end (8) and "<H".
    EXPECT_EQ(rig.page(),
              std::string("<HTML>\r\n<HEAD>\r\n<TITLE>title</TITLE>\r\n").substr(0, 10));
    EXPECT_EQ(rig.disk.openHandles(), 0);
}

TEST(WholeRun, ExistingPageFileEndsExactlyAsLongAsThisRunsPage) {
    RunRig rig;
    // The old file is longer than the new page. Without the cut at the end, the old bytes past the
    // new page would still be there and the comparison would fail.
    rig.disk.addFile("C:\\WTOOLS\\INDEX.HTM", std::string(10000, 'x'));
    rig.redirect({.input = true, .output = true});
    rig.streams.input = readFixture("typical.answers");
    EXPECT_EQ(rig.run().exitCode, 0);
    EXPECT_EQ(rig.page(), readFixture("typical.htm"));
}

// Which ends show the return prompt, and what its wait does: the pause, then
// the keys typed ahead dropped, then one key read.
TEST(ReturnPrompt, OnlyAfterTheKeyOrAFailureOnAScreenThatShowsItAndNeverAfterASignal) {
    enum class How : std::uint8_t { missingFolder, ctrlC, signal };
    struct Case {
        const char* label;
        How how;
        bool inputRedirected, outputRedirected;
        int pendingSignal;  // what interruptingSignal() reports
        bool prompt;
        bool stalledScreen = false;  // the terminal stopped taking what is drawn
    };
    const Case kCases[] = {
        // Topic: a fatal error.
        {"failure on the console", How::missingFolder, false, false, 0, true},
        {"failure with input redirected", How::missingFolder, true, false, 0, false},
        {"failure with output redirected", How::missingFolder, false, true, 0, false},
        {"failure with both redirected", How::missingFolder, true, true, 0, false},
        {"failure while a signal asks the process to end", How::missingFolder, false, false, 15,
         false},
        // Topic: the interruption.
        {"the Ctrl+C key", How::ctrlC, false, false, 0, true},
        {"the Ctrl+C key with output redirected", How::ctrlC, false, true, 0, false},
        {"the Ctrl+C key that ended a wait on a stalled screen", How::ctrlC, false, false, 0, false,
         true},
        {"failure on a stalled screen", How::missingFolder, false, false, 0, false, true},
        {"a signal", How::signal, false, false, 1, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        RunRig rig;
        rig.redirect({.input = c.inputRedirected, .output = c.outputRedirected});
        // The signal is set before the run starts. In the failure case it does not change the end,
        // which stays fatal with status 76, but it does take the prompt away.
        rig.system.signal = c.pendingSignal;
        rig.display.stalledTerminal = c.stalledScreen;
        if (c.how == How::missingFolder) rig.disk = MemoryDisk();
        if (c.inputRedirected) rig.streams.input = "title\n";
        if (c.how == How::ctrlC) rig.keyboard.type("ab\x03");
        if (c.how == How::signal) rig.keyboard.type("ab").key(0, 0);
        rig.keyboard.pause().type("k");
        // Reads made before the end begins: "a", "b" and the key that interrupts make three. A
        // missing folder stops the run before the first question, so there it is none.
        const int readsBefore = c.how == How::missingFolder ? 0 : 3;

        const RunOutcome outcome = rig.run();
        // The prompt can be in three places: in the redirected output, on row 3 after "*Break*" on
        // row 2, or on row 4 after a fatal report and its blank row.
        const std::string shown = rig.streams.allOutput() + rig.row(3) + rig.row(4);
        EXPECT_EQ(shown.find("Hit any key to return to system") != std::string::npos, c.prompt);
        EXPECT_EQ(rig.system.pauses, c.prompt ? 1 : 0);
        EXPECT_EQ(rig.keyboard.reads - readsBefore, c.prompt ? 1 : 0) << "the key of the wait";
        // An interruption leaves the exit code at 0, by key and by signal alike. What tells them
        // apart is the outcome's end and its signal number.
        EXPECT_EQ(outcome.exitCode, c.how == How::missingFolder ? 76 : 0);
        EXPECT_TRUE(rig.display.cursorVisible());
    }
}

// The keyboard and the system of a run, noting the order of the end's steps.
struct StepLog {
    std::string steps;
};
// Each call is noted first and then passed to the scripted keyboard, so the script runs as usual
// and the log shows the order in which the run asked.
class LoggingKeyboard final : public ScriptedKeyboard {
public:
    explicit LoggingKeyboard(StepLog& log) : log_(log) {}
    PcKey readKey() override {
        log_.steps += "read ";
        return ScriptedKeyboard::readKey();
    }
    void discardTypedAhead() override {
        log_.steps += "discard ";
        ScriptedKeyboard::discardTypedAhead();
    }

private:
    // A reference, so that the keyboard and the system write into one log and their steps come out
    // in a single order. The log must outlive both, which is why the test declares it before them.
    StepLog& log_;
};
class LoggingSystem final : public FakeSystem {
public:
    explicit LoggingSystem(StepLog& log) : log_(log) {}
    // Notes the step and does not call the base class, so this test reads the pause from the log
    // and not from the pause count.
    void pause() override { log_.steps += "pause "; }

private:
    StepLog& log_;
};

TEST(ReturnPrompt, PausesThenDropsTypedAheadKeysThenWaitsForOne) {
    RunRig rig;
    StepLog log;
    LoggingKeyboard keyboard(log);
    LoggingSystem system(log);
    // The escape "\x03" ends before "xy" because x is not a hexadecimal digit; a letter from a to
    // f there would become part of it. "xy" is typed ahead and must go, while "kz" comes after the
    // pause and must stay.
    keyboard.type("a\x03xy").pause().type("kz");
    // The machine is put together by hand so that the logging keyboard and system take the place
    // of the rig's own. The rig still lends its display, streams and disk.
    Machine machine{rig.display, keyboard, rig.streams, rig.disk, system};
    const RunOutcome outcome = RunFrame(machine).run();
    EXPECT_EQ(outcome.end, RunOutcome::End::interrupted);
    // Two reads for "a" and Ctrl+C; the interruption drops "xy"; the prompt.
    EXPECT_EQ(log.steps, "read read discard pause discard read ");
    EXPECT_TRUE(keyboard.keyWaiting()) << "only the one key was read: z is still there";
}

// Where the cursor is given back when "*Break*" ends the run: on the row below
// the last row that direct console output reached, also when "*Break*" wrapped
// at the last column. The prompt's length is 36: 41 typed characters end in
// column 77, so "*Br" ends row 2 and "eak*" begins row 3.
TEST(Interruption, CursorIsGivenBackBelowWhatBreakAndThePromptWrote) {
    const std::string longText(41, 'x');
    const std::string title = "Please input a Title for your Page? ";
    struct Case {
        const char* label;
        std::string typed;
        bool bySignal;
        // Each list ends with an empty row, the one the cursor is given back on. The cursor row is
        // thus the number of rows plus one: two rows from row 2 on give 3, four give 5.
        std::vector<std::string> rows;  // rows 2 on
        int cursorRow;
    };
    const Case kCases[] = {
        {"a signal after a short answer", "ab", true, {title + "ab*Break*", ""}, 3},
        {"a signal after a long answer", longText, true, {title + longText + "*Br", "eak*", ""}, 4},
        {"the key after a short answer",
         "ab",
         false,
         {title + "ab*Break*", "Hit any key to return to system", ""},
         4},
        {"the key after a long answer",
         longText,
         false,
         {title + longText + "*Br", "eak*", "Hit any key to return to system", ""},
         5},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        RunRig rig;
        rig.keyboard.type(c.typed);
        if (c.bySignal) {
            rig.system.signal = 15;
            rig.keyboard.key(0, 0);
        } else {
            rig.keyboard.type("\x03").pause().type("k");
        }
        EXPECT_EQ(rig.run().end, RunOutcome::End::interrupted);
        for (std::size_t i = 0; i < c.rows.size(); ++i)
            EXPECT_EQ(rig.row(static_cast<int>(i) + 2), c.rows[i]) << "row " << i + 2;
        EXPECT_EQ(rig.display.recordRow(), c.cursorRow);
        EXPECT_EQ(rig.display.recordColumn(), 1);
        EXPECT_TRUE(rig.display.cursorVisible());
    }
}

TEST(StartUp, VersionChecks) {
    struct Case {
        const char* label;
        SystemVersion version;
        RunOutcome::End end;
        std::string output;
    };
    // No answers are given, so a run that gets past the version check fails at the first question.
    // A fatal end therefore means here that the program did start.
    const Case kCases[] = {
        {"below 2 ends at once without a word", {1, 25}, RunOutcome::End::tooOldSystem, ""},
        {"2.00 fails at start-up",
         {2, 0},
         RunOutcome::End::startupFailure,
         "\r\nRequires DOS 2.10 or later\r\n"},
        {"2.10 runs", {2, 10}, RunOutcome::End::fatal, "\r\nPlease input a Title"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        RunRig rig;
        rig.redirect({.input = true, .output = true});
        rig.system.systemVersion = c.version;
        const RunOutcome outcome = rig.run();
        EXPECT_EQ(outcome.end, c.end);
        EXPECT_EQ(rig.streams.allOutput().substr(0, c.output.size()), c.output);
        if (c.end != RunOutcome::End::fatal) {
            EXPECT_EQ(outcome.exitCode, 1);
            EXPECT_FALSE(rig.disk.fileExists(kPagePath));
        }
    }
}

TEST(StartUp, TooLittleMemoryFailsWithItsMessage) {
    RunRig rig;
    rig.redirect({.input = true, .output = true});
    // Far too little to start with. The later test fails the same way with 0x800, while 0x1000 in
    // the table of report offsets gets past start-up and runs out of string space at the first
    // join.
    rig.system.dataArea = 100;
    const RunOutcome outcome = rig.run();
    EXPECT_EQ(outcome.end, RunOutcome::End::startupFailure);
    // The code of a start-up failure is not its exit status: the tests around this one expect 1 as
    // the status for these failures.
    EXPECT_EQ(outcome.code, 0x9802);
    EXPECT_EQ(rig.streams.allOutput(), "\r\nOut of memory\r\n");
}

// A start-up failure comes before the console's first operation: the screen
// is not the system's yet, so the message goes to standard output (on a
// terminal: below the command line) and the display is left as it was.
TEST(StartUp, FailureOnTheConsoleWritesToStandardOutputAndLeavesTheDisplay) {
    struct Case {
        const char* label;
        SystemVersion version;
        std::uint32_t dataArea;
        ErrorCode code;
        const char* output;
    };
    // Each row has a single cause: the old system gets a full data area, and the small data area
    // gets a recent system. Version {2, 9} is just under the limit, its minor number 9 against the
    // required 10.
    const Case kCases[] = {
        {"too old a system", {2, 9}, 0x10000, 0x9800, "\r\nRequires DOS 2.10 or later\r\n"},
        {"too little memory", {3, 30}, 0x800, 0x9802, "\r\nOut of memory\r\n"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        RunRig rig;
        rig.system.systemVersion = c.version;
        rig.system.dataArea = c.dataArea;
        // A key lies ready, so a prompt shown by mistake would take it and be seen in the count of
        // reads.
        rig.keyboard.type("k");
        const RunOutcome outcome = rig.run();
        EXPECT_EQ(outcome.end, RunOutcome::End::startupFailure);
        EXPECT_EQ(outcome.code, c.code);
        EXPECT_EQ(outcome.exitCode, 1);
        EXPECT_EQ(rig.streams.output, c.output) << "written out, not left in a buffer";
        EXPECT_EQ(rig.display.refreshes, 0) << "the display was not drawn on";
        EXPECT_EQ(rig.row(2), "");
        EXPECT_EQ(rig.keyboard.reads, 0) << "no return prompt";
        EXPECT_EQ(rig.system.pauses, 0);
        EXPECT_FALSE(rig.system.consoleTaken) << "the terminal was not taken over";
        EXPECT_EQ(rig.disk.count(DiskCall::create), 0);
    }
}

TEST(StartUp, RawKeyboardOnlyWhenInputIsTheConsole) {
    for (bool inputRedirected : {false, true}) {
        RunRig rig;
        rig.redirect({.input = inputRedirected, .output = false});
        rig.run();
        // The console is taken in both cases, because output goes to the screen in both.
        // Redirected input changes only whether the keyboard is made raw.
        EXPECT_TRUE(rig.system.consoleTaken);
        EXPECT_EQ(rig.system.rawKeyboard, !inputRedirected);
        // The run's own result does not matter here. However it ends, the terminal must be given
        // back once: not left taken, and not restored twice.
        EXPECT_EQ(rig.system.giveBacks, 1);
    }
}

}  // namespace
}  // namespace velmor::testing

namespace velmor::testing {
namespace {

TEST(Interruption, BreakOnTheWindowsBottomRowLeavesTheKeyLineAlone) {
    RunRig rig(3, 80);  // the text window is rows 1 and 2; row 3 holds the key line
    // The dialogue starts with a blank line, so the title question is already on row 2, the last
    // row of the window. The line end after "*Break*" has no row left to go to and must scroll the
    // window.
    rig.system.signal = 15;
    rig.keyboard.type("ab\x14").key(0, 0);  // Ctrl+T, then the signal's Ctrl+Break
    const RunOutcome outcome = rig.run();
    EXPECT_EQ(outcome.end, RunOutcome::End::interrupted);
    // The question has moved up from row 2 to row 1, and row 2 is blank for the cursor. Had the
    // scroll covered the whole screen, the key line would have moved up into row 2.
    EXPECT_EQ(rig.row(1), "Please input a Title for your Page? ab*Break*") << "the window scrolled";
    EXPECT_EQ(rig.row(2), "");
    // The first nine columns of the key line, "1", seven blanks and "2", show that row 3 was
    // neither scrolled nor written over.
    EXPECT_EQ(rig.row(3).substr(0, 9), "1       2");
    EXPECT_EQ(rig.display.recordRow(), 2) << "the shell goes on below *Break*, not on the key line";
    EXPECT_EQ(rig.display.recordColumn(), 1);
}

}  // namespace
}  // namespace velmor::testing
