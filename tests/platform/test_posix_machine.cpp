// The host built for main, in a process that has no controlling terminal.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include "platform/linux/LinuxMachine.h"

namespace velmor {
namespace {

TEST(LinuxMachineWithoutTerminal, ShowsNothingAndEndsEveryKeyWait) {
    const pid_t child = ::fork();
    if (child == 0) {
        // A new session has no controlling terminal: /dev/tty cannot be opened.
        if (::setsid() < 0) ::_exit(10);
        int code = 0;
        {
            host::LinuxMachine host;
            Machine& machine = host.machine();
            if (host.ttyFd() != -1) code = 1;
            else if (dynamic_cast<TerminalDisplay*>(&machine.display) != nullptr) code = 2;
            else if (machine.keyboard.keyWaiting()) code = 3;
            else if (!(machine.keyboard.readKey() == kCtrlBreak)) code = 4;
            host.enterRawMode();  // nothing to do, and nothing fails
            machine.display.cell(1, 1).character = 'x';
            machine.display.refresh();
            machine.display.release();
            if (machine.disk.currentDrive() != 'C') code = 5;
            if (machine.system.version().major != 7 || machine.system.version().minor != 10)
                code = 6;
            if (machine.system.codeSegment() != machine.system.codeSegment()) code = 7;
        }
        ::_exit(code);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "1: a terminal, 2: a terminal display, 3/4: the keyboard, 5: drive, 6: version, "
           "7: segment, 10: setsid";
}

}  // namespace
}  // namespace velmor
