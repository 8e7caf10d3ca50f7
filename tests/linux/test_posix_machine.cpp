// The host built for main, in a process that has no controlling terminal.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "linux/LinuxMachine.h"
#include "support/PseudoTerminal.h"

namespace velmor {
namespace {

// The segment of the report's address as the system's own map tells it: the
// first mapping of the executable, shifted right by four bits, low 16 bits.
std::uint16_t loadSegmentFromMaps() {
    char self[4096] = {};
    // readlink writes no terminating zero; the zeroed buffer and the size less one leave one
    // behind the path, so self can be compared as a C string.
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return 0;
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        // The length test comes first: for a line shorter than the path the subtraction would wrap
        // around, and compare would throw for a position past the end.
        if (line.size() < static_cast<std::size_t>(length) ||
            line.compare(line.size() - static_cast<std::size_t>(length), std::string::npos, self) !=
                0)
            continue;
        // A line starts with the range in hex, as in 555555554000-555555556000: the start shifted
        // by four is 55555555400, and its low 16 bits are 5400.
        const std::uintptr_t start = std::stoull(line.substr(0, line.find('-')), nullptr, 16);
        return static_cast<std::uint16_t>((start >> 4) & 0xFFFF);
    }
    return 0;
}

TEST(LinuxMachineWithoutTerminal, ShowsNothingAndEndsEveryKeyWait) {
    // setsid fails for the leader of a process group; a forked child is not one. The child reports
    // through its exit code, as a failed expectation there would stay in its own copy of the test
    // state.
    const pid_t child = ::fork();
    if (child == 0) {
        // A new session has no controlling terminal: /dev/tty cannot be opened;
        // and standard output is no terminal either.
        if (::setsid() < 0) ::_exit(10);
        const int null = ::open("/dev/null", O_WRONLY);
        if (null < 0 || ::dup2(null, STDOUT_FILENO) < 0) ::_exit(11);
        // The first four checks are one chain, so the earliest failure wins; the later ones stand
        // alone and overwrite it. A wrong drive and a wrong segment together give 7.
        int code = 0;
        {
            // The inner block destroys the host before _exit, which runs no destructors.
            LinuxMachine host;
            Machine& machine = host.machine();
            if (host.ttyFd() != -1 || host.displayFd() != -1)
                code = 1;
            else if (dynamic_cast<TerminalDisplay*>(&machine.display) != nullptr)
                code = 2;
            else if (machine.keyboard.keyWaiting())
                code = 3;
            else if (!(machine.keyboard.readKey() == kCtrlBreak))
                code = 4;
            machine.display.cell(1, 1).character = 'x';
            machine.display.scrollUp(1, 24, 0, 7);
            if (!machine.display.events().empty()) code = 8;  // a clear nobody sees costs nothing
            machine.display.refresh();
            machine.display.release();
            if (machine.disk.currentDrive() != 'C') code = 5;
            if (machine.system.version().major != 7 || machine.system.version().minor != 10)
                code = 6;
            // Read in the child itself, so both values describe the same process.
            if (machine.system.codeSegment() != loadSegmentFromMaps()) code = 7;
        }
        ::_exit(code);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The exit code means something only after a normal exit, hence the assertion before it is
    // looked at.
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "1: a terminal, 2: a terminal display, 3/4: the keyboard, 5: drive, 6: version, "
           "7: segment, 8: a display that keeps cells, 10: setsid, 11: standard output";
}

// No controlling terminal, but standard output a terminal (setsid in a terminal
// window): that terminal shows the screen.
TEST(LinuxMachineWithoutTerminal, ShowsTheScreenOnAStandardOutputThatIsATerminal) {
    // Opened before the fork, so that the parent can still read what the child wrote.
    const testing::PseudoTerminal pty;
    if (pty.master < 0) GTEST_SKIP() << "no pseudo-terminals here";
    if (pty.name().empty()) GTEST_SKIP() << "the pseudo-terminal could not be set up";
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setsid() < 0) ::_exit(10);
        // Without O_NOCTTY, a session leader that has no controlling terminal would acquire this
        // one by opening it, and the check for a ttyFd of -1 would no longer test the intended
        // case.
        const int output = ::open(pty.name().c_str(), O_RDWR | O_NOCTTY);
        if (output < 0 || ::dup2(output, STDOUT_FILENO) < 0) ::_exit(11);
        int code = 0;
        {
            LinuxMachine host;
            Machine& machine = host.machine();
            if (host.ttyFd() != -1)
                code = 1;
            else if (host.displayFd() != STDOUT_FILENO)
                code = 2;
            else if (dynamic_cast<TerminalDisplay*>(&machine.display) == nullptr)
                code = 3;
            machine.display.cell(1, 1).character = 'x';
            machine.display.refresh();
            machine.display.release();
        }
        ::_exit(code);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "1: a controlling terminal, 2: another display descriptor, 3: no terminal display, "
           "10: setsid, 11: standard output";
    // The child has been waited for, so its output is complete and a wait of zero is enough.
    const std::string shown = pty.output(std::chrono::milliseconds(0));
    EXPECT_NE(shown.find("\x1b[2J"), std::string::npos) << "the screen was cleared there";
    EXPECT_NE(shown.find('x'), std::string::npos) << "and its cell drawn";
}

}  // namespace
}  // namespace velmor
