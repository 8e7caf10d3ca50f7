#pragma once
// The terminal's answers to what the screen asks it (the cursor style, the device
// attributes) arrive among the keys: the keyboard reads them and hands them to the
// screen that asked, and the screen, before the terminal is given back, has the
// keyboard read those still owed, so that none lands in the shell. Each side knows
// the other only by these.
#include "terminal/KeyDecoder.h"

namespace velmor {

// The side that asked: the screen.
class TerminalQuestions {
public:
    virtual ~TerminalQuestions() = default;
    // Answers are still owed.
    virtual bool awaitingAnswers() const = 0;
    virtual void terminalReported(const TerminalReport& report) = 0;
};

// The side that reads them: the keyboard.
class TerminalAnswerReader {
public:
    virtual ~TerminalAnswerReader() = default;
    // Reads until the answers still owed have come, or their time has passed.
    virtual void awaitAnswers() = 0;
};

}  // namespace velmor
