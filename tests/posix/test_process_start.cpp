// The process before a run: the standard descriptors made safe, and --help and --version
// answered only where their text can go.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "posix/ProcessStart.h"
#include "support/ChildProcess.h"
#include "support/InputFile.h"

namespace velmor {
namespace {

using testing::Child;
using testing::ChildEnd;
using testing::readToEnd;

// A standard output closed at start takes nothing, though /dev/null stands in its
// place so that no file the run opens takes it: the option's text was not written.
TEST(ProcessStart, AnOptionWhoseOutputWasClosedFails) {
    struct Case {
        const char* label;
        const char* option;
        bool closed;
        int status;
    };
    const Case kCases[] = {
        {"--version, standard output open", "--version", false, 0},
        {"--version, standard output closed", "--version", true, 1},
        {"--help, standard output closed", "--help", true, 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        int output[2];
        int error[2];
        ASSERT_EQ(::pipe2(output, O_CLOEXEC), 0);
        ASSERT_EQ(::pipe2(error, O_CLOEXEC), 0);
        const ChildEnd end = Child().within(10).run([&](Child&) {
            ::dup2(output[1], STDOUT_FILENO);
            ::dup2(error[1], STDERR_FILENO);
            if (c.closed) ::close(STDOUT_FILENO);
            const StandardDescriptors descriptors = openMissingStandardDescriptors();
            if (!descriptors.opened || descriptors.outputWasClosed != c.closed) return 10;
            const char* argv[] = {"velmor", c.option, nullptr};
            return answerRequest(readArguments(2, argv), descriptors, STDOUT_FILENO, STDERR_FILENO);
        });
        ::close(output[1]);
        ::close(error[1]);
        const std::string shown = readToEnd(output[0]);
        const std::string said = readToEnd(error[0]);
        ::close(output[0]);
        ::close(error[0]);
        EXPECT_TRUE(end.exited);
        EXPECT_EQ(end.code, c.status);
        if (c.closed) {
            EXPECT_EQ(shown, "");
            EXPECT_NE(said.find("could not be written to standard output"), std::string::npos)
                << said;
        } else {
            EXPECT_NE(shown.find("velmor "), std::string::npos);
            EXPECT_EQ(said, "");
        }
    }
}

}  // namespace
}  // namespace velmor
