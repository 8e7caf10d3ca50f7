// What the terminal's session does with the signals its waits hand it, in the form a
// terminal that cannot place the cursor gets: the terminal stays in its own line mode,
// signal keys included, so its Ctrl+Z (SIGTSTP) must stop the run as it stops any
// program in the line mode, and not be read and forgotten.
#include <gtest/gtest.h>

#include <signal.h>

#include <memory>
#include <span>

#include "posix/SystemParts.h"
#include "posix/TerminalSession.h"
#include "posix/Waits.h"
#include "support/OneSignal.h"

namespace velmor {
namespace {

// The line form opens nothing of the system's: no writer, no disk.
class NoParts final : public SystemParts {
public:
    std::unique_ptr<SignalSource> routeSignals(std::span<const int>) override { return nullptr; }
    std::span<const int> ownEndingSignals() const override { return {}; }
    int openOwnWriter(int) override { return -1; }
    std::unique_ptr<DiskServices> makeDisk(Waits&) override { return nullptr; }
    std::uint16_t codeSegment() override { return 0; }
};

TEST(TerminalSessionLines, TheTerminalsStopKeyStopsTheRun) {
    testing::OneSignal signals(SIGTSTP);
    Waits waits(&signals);
    NoParts parts;
    TerminalEnvironment environment;
    environment.term = "dumb";
    StandardStreamFacts streams;
    streams.inputTerminal = true;
    streams.outputTerminal = true;
    TerminalSession session(waits, parts, &signals, environment, streams);
    ASSERT_EQ(session.profile().form, TerminalForm::lines);
    // What a wait for the answer's line does when the signals' descriptor is readable.
    waits.lookForSignals();
    EXPECT_EQ(signals.stops, 1) << "Ctrl+Z in the terminal's line mode stops the run";
    EXPECT_EQ(waits.endingSignal(), 0);
}

}  // namespace
}  // namespace velmor
