// The host built for main, in a process that has no controlling terminal.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include "linux/LinuxMachine.h"

namespace velmor {
namespace {

// The segment of the report's address as the system's own map tells it: the
// first mapping of the executable, shifted right by four bits, low 16 bits.
std::uint16_t loadSegmentFromMaps() {
    char self[4096] = {};
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return 0;
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.size() < static_cast<std::size_t>(length) ||
            line.compare(line.size() - static_cast<std::size_t>(length), std::string::npos, self) !=
                0)
            continue;
        const std::uintptr_t start = std::stoull(line.substr(0, line.find('-')), nullptr, 16);
        return static_cast<std::uint16_t>((start >> 4) & 0xFFFF);
    }
    return 0;
}

TEST(LinuxMachineWithoutTerminal, ShowsNothingAndEndsEveryKeyWait) {
    const pid_t child = ::fork();
    if (child == 0) {
        // A new session has no controlling terminal: /dev/tty cannot be opened.
        if (::setsid() < 0) ::_exit(10);
        int code = 0;
        {
            LinuxMachine host;
            Machine& machine = host.machine();
            if (host.ttyFd() != -1)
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
            if (machine.system.codeSegment() != loadSegmentFromMaps()) code = 7;
        }
        ::_exit(code);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "1: a terminal, 2: a terminal display, 3/4: the keyboard, 5: drive, 6: version, "
           "7: segment, 8: a display that keeps cells, 10: setsid";
}

}  // namespace
}  // namespace velmor
