// What the terminal's session does with the signals its waits hand it, in the form a
// terminal that cannot place the cursor gets: the terminal stays in its own line mode,
// signal keys included, so its Ctrl+Z (SIGTSTP) must stop the run as it stops any
// program in the line mode, and not be read and forgotten.
#include <gtest/gtest.h>

#include <signal.h>

#include "posix/SystemParts.h"
#include "posix/TerminalSession.h"
#include "posix/Waits.h"
#include "support/NoSystemParts.h"
#include "support/OneSignal.h"

namespace velmor {
namespace {

TEST(TerminalSessionLines, TheTerminalsStopKeyStopsTheRun) {
    testing::OneSignal signals(SIGTSTP);
    Waits waits(&signals);
    testing::NoSystemParts parts;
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
