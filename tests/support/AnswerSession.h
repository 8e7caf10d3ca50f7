#pragma once
// Questions asked one after the other on a console until the run ends, and
// everything the session leaves behind (answers, how it ended, the screen, the
// cursors, the display's events), so that two ways of reading the same input
// can be compared byte for byte.
#include <string>
#include <vector>

#include "console/Console.h"
#include "platform/Display.h"
#include "platform/Machine.h"
#include "runend/RunEnd.h"
#include "support/ConsoleRig.h"
#include "support/FakeMachine.h"
#include "support/VisibleBytes.h"
#include "text/Text.h"

namespace velmor::testing {

// A display that keeps the kinds of its events in order, with a '|' for each
// refresh: bells, scrolls and blanks, and where the screen was shown.
class EventLogDisplay : public Display {
public:
    using Display::Display;
    void refresh() override {
        note();
        log += '|';
        Display::refresh();
    }
    // The log with the events since the last refresh.
    std::string all() const {
        std::string text = log;
        for (const DisplayEvent& event : events()) text += letter(event);
        return text;
    }
    std::string log;

private:
    static char letter(const DisplayEvent& event) {
        switch (event.kind) {
        case DisplayEvent::Kind::bell: return 'b';
        case DisplayEvent::Kind::scrollUp: return 's';
        case DisplayEvent::Kind::blank: return 'k';
        }
        return '?';
    }
    void note() {
        for (const DisplayEvent& event : events()) log += letter(event);
    }
};

struct SessionOutcome {
    std::vector<std::string> answers;
    std::string end;  // "62", "interrupted 15", or "answers" when the limit was reached
    std::vector<std::string> screen;
    std::string events;
    int cursorRow = 0;
    int cursorColumn = 0;
    int recordRow = 0;
    int recordColumn = 0;
    bool cursorVisible = false;
    CursorShape cursorShape;
};

// A console on `streams` and `system`, with standard input redirected and the
// output on the screen or redirected.
struct SessionRig {
    SessionRig(StandardStreams& streams, System& system, bool outputRedirected)
        : machine{display, keyboard, streams, disk, system} {
        console.recordDisplayState();
        console.setRedirection({true, outputRedirected});
    }
    // Asks "Q" until the run ends or `limit` answers were given.
    SessionOutcome ask(int limit = 64) {
        SessionOutcome outcome;
        console.clearScreen();
        outcome.end = "answers";
        try {
            for (int i = 0; i < limit; ++i)
                outcome.answers.emplace_back(console.ask(TextValue::fixed("Q")).bytes());
        } catch (const RunEnding& ending) {
            outcome.end = ending.kind == RunEnding::Kind::fatal
                              ? std::to_string(ending.code)
                              : "interrupted " + std::to_string(ending.signal);
        }
        for (int row = 1; row <= display.rows(); ++row)
            outcome.screen.push_back(rowString(display, row));
        outcome.events = display.all();
        outcome.cursorRow = console.state().cursorRow;
        outcome.cursorColumn = console.state().cursorColumn;
        outcome.recordRow = display.recordRow();
        outcome.recordColumn = display.recordColumn();
        outcome.cursorVisible = display.cursorVisible();
        outcome.cursorShape = display.cursorShape();
        return outcome;
    }

    EventLogDisplay display{25, 80};
    ScriptedKeyboard keyboard;
    NoDisk disk;
    Machine machine;
    TextStore store{60000};
    Console console{machine, store};
};

// The first part in which two outcomes differ, with both versions; empty when
// they are the same.
inline std::string firstDifference(const SessionOutcome& got, const SessionOutcome& expected) {
    auto differs = [](const std::string& part, const std::string& a, const std::string& b) {
        return part + ": got \"" + visible(a) + "\", expected \"" + visible(b) + "\"";
    };
    if (got.answers.size() != expected.answers.size())
        return differs("number of answers", std::to_string(got.answers.size()),
                       std::to_string(expected.answers.size()));
    for (std::size_t i = 0; i < got.answers.size(); ++i)
        if (got.answers[i] != expected.answers[i])
            return differs("answer " + std::to_string(i + 1), got.answers[i], expected.answers[i]);
    if (got.end != expected.end) return differs("end", got.end, expected.end);
    for (std::size_t row = 0; row < got.screen.size() && row < expected.screen.size(); ++row)
        if (got.screen[row] != expected.screen[row])
            return differs("screen row " + std::to_string(row + 1), got.screen[row],
                           expected.screen[row]);
    if (got.events != expected.events)
        return differs("bells (b), scrolls (s), blanks (k), shown (|)", got.events,
                       expected.events);
    auto cursor = [](const SessionOutcome& o) {
        return std::to_string(o.cursorRow) + "," + std::to_string(o.cursorColumn) + " record " +
               std::to_string(o.recordRow) + "," + std::to_string(o.recordColumn) +
               (o.cursorVisible ? " shown " : " hidden ") +
               std::to_string(o.cursorShape.startLine) + "-" +
               std::to_string(o.cursorShape.endLine);
    };
    if (cursor(got) != cursor(expected)) return differs("cursor", cursor(got), cursor(expected));
    return {};
}

}  // namespace velmor::testing
