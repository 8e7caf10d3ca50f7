// The protected call: whatever leaves its body is told as how the call ended,
// and nothing escapes it.
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>

#include "runend/RunEnd.h"

namespace velmor {
namespace {

// Each row gives both the kind of end and the RunEnding that must come with it, since a foreign
// exception has to arrive as a fatal ending with a code: bad_alloc as outOfMemory, logic_error and
// the bare int both as internalError.
TEST(ProtectedCall, TellsEveryWayOutOfItsBody) {
    struct Case {
        const char* label;
        std::function<void()> body;
        CallEnd::Kind kind;
        RunEnding::Kind ending;
        ErrorCode code;
        int signal;
    };
    // Code and signal exclude each other: breakRun(15) expects signal 15 with code 0, a raised
    // error its code with signal 0.
    const Case kCases[] = {
        {"the body returns", [] {}, CallEnd::Kind::returned, RunEnding::Kind::orderly, 0, 0},
        {"a failure is raised", [] { raiseError(error::diskFull); }, CallEnd::Kind::runEnding,
         RunEnding::Kind::fatal, error::diskFull, 0},
        {"the run is interrupted by a signal", [] { breakRun(15); }, CallEnd::Kind::runEnding,
         RunEnding::Kind::interrupted, 0, 15},
        {"an allocation fails", [] { throw std::bad_alloc(); }, CallEnd::Kind::outOfMemory,
         RunEnding::Kind::fatal, error::outOfMemory, 0},
        {"anything else is thrown", [] { throw std::logic_error("unforeseen"); },
         CallEnd::Kind::unexpected, RunEnding::Kind::fatal, error::internalError, 0},
        {"even what is no exception class", [] { throw 42; }, CallEnd::Kind::unexpected,
         RunEnding::Kind::fatal, error::internalError, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        const CallEnd end = protectedCall(c.body);
        EXPECT_EQ(end.kind, c.kind);
        EXPECT_EQ(end.returned(), c.kind == CallEnd::Kind::returned);
        EXPECT_EQ(end.ending.kind, c.ending);
        EXPECT_EQ(end.ending.code, c.code);
        EXPECT_EQ(end.ending.signal, c.signal);
    }
}

// An ending handed back as a value counts as a return, while the same type of ending reached
// through breakRun counts as runEnding, so the kind tells the two routes apart.
TEST(ProtectedCall, GivesTheRunEndingItsBodyReturns) {
    const CallEnd end = protectedCall([] { return endRun(); });
    EXPECT_TRUE(end.returned());
    EXPECT_EQ(end.ending.kind, RunEnding::Kind::orderly);
    // The explicit return type is needed: without a return statement the lambda would deduce void
    // and no longer be a body that gives a RunEnding.
    const CallEnd ended = protectedCall([]() -> RunEnding { breakRun(0); });
    EXPECT_EQ(ended.kind, CallEnd::Kind::runEnding);
    EXPECT_EQ(ended.ending.kind, RunEnding::Kind::interrupted);
}

}  // namespace
}  // namespace velmor
