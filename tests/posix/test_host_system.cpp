// The frame's system on a POSIX host: the pause before the return prompt reads
// its key, timed on a scripted clock.
#include "posix/HostSystem.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <vector>

#include "posix/SystemParts.h"
#include "posix/TerminalSession.h"
#include "posix/Waits.h"
#include "support/NoSystemParts.h"
#include "support/ScriptedTerminal.h"

namespace velmor {
namespace {

using testing::ScriptedTerminal;

// Signals that arrive on the scripted terminal's clock: each byte that arrives is
// the number of a signal.
class ScriptedSignals final : public SignalSource {
public:
    explicit ScriptedSignals(ScriptedTerminal& terminal) : terminal_(terminal) {}
    int descriptor() const override { return ScriptedTerminal::kFd; }
    int take() override {
        char signal = 0;
        return terminal_.read(ScriptedTerminal::kFd, &signal, 1) == 1 ? signal : 0;
    }
    void stopProcess() override {}

private:
    ScriptedTerminal& terminal_;
};

// The return prompt waits a fifth of a second before it reads its key: what is
// typed meanwhile is dropped, a resize does not shorten the wait, and a signal
// that ends the run ends it at once.
TEST(HostSystem, ThePauseLastsAFifthOfASecondUnlessASignalEndsIt) {
    static_assert(HostSystem::kPauseMilliseconds == 200);
    struct Case {
        const char* label;
        std::vector<ScriptedTerminal::Arrival> signals;
        long endsAt;
        int interruptingSignal;
    };
    const Case kCases[] = {
        {"nothing comes: 200 ms", {}, 200, 0},
        {"a resize at 120 ms: still 200 ms", {{120, std::string(1, SIGWINCH)}}, 200, 0},
        {"SIGTERM at 120 ms: it ends then", {{120, std::string(1, SIGTERM)}}, 120, SIGTERM},
        {"SIGTERM at 199 ms: it ends then", {{199, std::string(1, SIGTERM)}}, 199, SIGTERM},
        {"SIGTERM at 201 ms: after the pause", {{201, std::string(1, SIGTERM)}}, 200, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        ScriptedTerminal clock(c.signals);
        ScriptedSignals signals(clock);
        Waits waits(&signals, clock);
        testing::NoSystemParts parts;
        TerminalSession session(waits, parts, &signals, TerminalEnvironment{},
                                StandardStreamFacts{});
        HostSystem system(waits, session, parts);
        system.pause();
        EXPECT_EQ(clock.milliseconds(), c.endsAt);
        EXPECT_EQ(system.interruptingSignal(), c.interruptingSignal);
    }
}

}  // namespace
}  // namespace velmor
