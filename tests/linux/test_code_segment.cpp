// The code's address that a fatal report names, on Linux: the segment of the
// executable's first mapping, as the kernel's own map of the process tells it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "posix/HostMachine.h"
#include "support/ChildProcess.h"

namespace velmor {
namespace {

// The first mapping of the executable, shifted right by four bits, low 16 bits;
// nothing when the map does not show it.
std::optional<std::uint16_t> loadSegmentFromMaps() {
    char self[4096] = {};
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return std::nullopt;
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
    return std::nullopt;
}

// In a child of a session of its own, with no terminal, as a batch run has none.
TEST(LinuxParts, TheCodeSegmentIsTheExecutablesFirstMapping) {
    const testing::ChildEnd end = testing::Child().within(10).run([](testing::Child&) {
        const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        if (::setsid() < 0 || null < 0 || ::dup2(null, STDIN_FILENO) < 0 ||
            ::dup2(null, STDOUT_FILENO) < 0)
            return 100;
        const std::optional<std::uint16_t> expected = loadSegmentFromMaps();
        if (!expected) return 2;
        const std::unique_ptr<HostMachine> host = makeHostMachine();
        return host->machine().system.codeSegment() == *expected ? 0 : 1;
    });
    EXPECT_TRUE(end.exited) << "killed by signal " << end.signal;
    EXPECT_EQ(end.code, 0) << "1: another segment, 2: no mapping of the executable";
}

}  // namespace
}  // namespace velmor
