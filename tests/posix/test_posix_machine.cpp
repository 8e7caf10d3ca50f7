// The host built for main, in child processes that have no controlling terminal: where
// the screen is shown, and what a terminal that cannot place the cursor gets.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "posix/HostMachine.h"
#include "support/PseudoTerminal.h"

namespace velmor {
namespace {

// Runs the body in a child of a session of its own (no controlling terminal), with
// standard input and output as given; the child's exit status is the body's.
int inChild(int input, int output, const char* term, int (*body)()) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setsid() < 0) ::_exit(100);
        if (::dup2(input, STDIN_FILENO) < 0 || ::dup2(output, STDOUT_FILENO) < 0) ::_exit(101);
        ::setenv("TERM", term, 1);
        ::unsetenv("TMUX");
        ::_exit(body());
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

TEST(HostWithoutTerminal, ABatchRunShowsNothingAndEndsEveryKeyWait) {
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    ASSERT_GE(null, 0);
    const int code = inChild(null, null, "xterm", [] {
        const std::unique_ptr<HostMachine> host = makeHostMachine();
        Machine& machine = host->machine();
        if (machine.streams.inputIsConsole() || machine.streams.outputIsConsole()) return 1;
        if (machine.keyboard.keyWaiting()) return 3;
        if (!(machine.keyboard.readKey() == kCtrlBreak)) return 4;
        machine.display.cell(1, 1).character = 'x';
        machine.display.scrollUp(1, 24, 0, 7);
        if (!machine.display.events().empty()) return 8;  // a clear nobody sees costs nothing
        machine.display.refresh();
        machine.display.giveBack();
        if (machine.disk.currentDrive() != 'C') return 5;
        if (machine.system.version().major != 7 || machine.system.version().minor != 10) return 6;
        return 0;
    });
    ::close(null);
    EXPECT_EQ(code, 0) << "1: a console, 3/4: the keyboard, 5: drive, 6: version, "
                          "8: a display that keeps cells";
}

// No controlling terminal, but standard output a terminal (setsid in a terminal window):
// that terminal shows the screen; with TERM=dumb it gets lines and no escape byte.
TEST(HostWithoutTerminal, StandardOutputsTerminalShowsTheScreenOrLines) {
    struct Case {
        const char* label;
        const char* term;
        bool screen;
    };
    const Case kCases[] = {
        {"a terminal that places the cursor: the screen", "xterm", true},
        {"TERM=dumb: lines, no escape byte", "dumb", false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        const testing::PseudoTerminal pty;
        if (pty.master < 0) GTEST_SKIP() << "no pseudo-terminals here";
        if (pty.name().empty()) GTEST_SKIP() << "the pseudo-terminal could not be set up";
        const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        ASSERT_GE(null, 0);
        const int code = inChild(null, pty.terminal, c.term, [] {
            const std::unique_ptr<HostMachine> host = makeHostMachine();
            Machine& machine = host->machine();
            // On a screen the output is the console; on lines it is written as a
            // redirected output is.
            const bool screen = machine.streams.outputIsConsole();
            machine.display.cell(1, 1).character = 'x';
            machine.display.refresh();
            machine.display.giveBack();
            if (!screen) {
                machine.streams.writeOutput("line\r\n");
                machine.streams.flushOutput();
            }
            return screen ? 0 : 1;
        });
        ::close(null);
        EXPECT_EQ(code, c.screen ? 0 : 1);
        const std::string shown = pty.output(std::chrono::milliseconds(0));
        if (c.screen) {
            EXPECT_NE(shown.find("\x1b[2J"), std::string::npos) << "the screen was cleared there";
            EXPECT_NE(shown.find('x'), std::string::npos) << "and its cell drawn";
        } else {
            EXPECT_EQ(shown.find('\x1b'), std::string::npos) << shown;
            EXPECT_NE(shown.find("line"), std::string::npos);
        }
    }
}

}  // namespace
}  // namespace velmor
