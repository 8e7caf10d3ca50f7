#include "support/FakeMachine.h"

#include <algorithm>

namespace velmor::testing {

ScriptedKeyboard& ScriptedKeyboard::type(std::string_view text) {
    for (char c : text) {
        const auto byte = static_cast<std::uint8_t>(c);
        // DEL (0x7F) is entered as the backspace key, character 8 with scan code 14; other bytes
        // get scan code 0.
        if (byte == 0x7F) {
            key(8, 14);
        } else {
            key(byte, 0);
        }
    }
    return *this;
}

ScriptedKeyboard& ScriptedKeyboard::key(std::uint8_t character, std::uint8_t scanCode) {
    script_.push_back({PcKey{character, scanCode}, false});
    return *this;
}

// After type("ab").pause().type("c"), two reads leave keyWaiting() false, yet the next readKey()
// skips the pause and gives 'c'. A discard at the start drops only 'a' and 'b'.
ScriptedKeyboard& ScriptedKeyboard::pause() {
    script_.push_back({PcKey{}, true});
    return *this;
}

bool ScriptedKeyboard::keyWaiting() { return !script_.empty() && !script_.front().pause; }

PcKey ScriptedKeyboard::readKey() {
    ++reads;
    while (!script_.empty() && script_.front().pause) script_.pop_front();
    // A script that has run dry answers at once with kCtrlBreak instead of blocking the test.
    if (script_.empty()) {
        ++readsPastEnd;
        return kCtrlBreak;
    }
    const PcKey key = script_.front().key;
    script_.pop_front();
    return key;
}

void ScriptedKeyboard::discardTypedAhead() {
    ++discards;
    // Only keys already typed are dropped: the rest of the script is still to come.
    while (!script_.empty() && !script_.front().pause) script_.pop_front();
}

int MemoryStreams::readInputByte() {
    ++inputReads;
    if (inputPosition >= input.size()) return kEndOfInput;
    // The cast keeps high bytes positive where char is signed: 0xE9 is returned as 233.
    return static_cast<std::uint8_t>(input[inputPosition++]);
}

// The view points into `input` and consumes nothing; takeInput() moves the position on.
std::span<const std::uint8_t> MemoryStreams::bufferedInput() const {
    if (!offersReadAhead || inputPosition >= input.size()) return {};
    return {reinterpret_cast<const std::uint8_t*>(input.data()) + inputPosition,
            input.size() - inputPosition};
}

void MemoryStreams::takeInput(std::size_t count) {
    // The inner min keeps the subtraction from wrapping when the position is past the end. With 10
    // bytes at position 7, taking 5 moves on by 3.
    inputPosition += std::min(count, input.size() - std::min(inputPosition, input.size()));
}

void MemoryStreams::flushOutput() {
    if (buffered.empty()) return;
    // The fault strikes once: later flushes find it set and go through.
    if (failsWith != OutputFault::none && fault == OutputFault::none) {
        // The bytes are lost with the failure; what follows, the report, goes where
        // the real streams send it then (standard error), here as output all the same.
        fault = failsWith;
        buffered.clear();
        return;
    }
    output += buffered;
    buffered.clear();
    ++outputWrites;
}

std::string rowString(const Display& display, int row) {
    const auto bytes = display.rowText(row);
    return std::string(bytes.begin(), bytes.end());
}

std::string trimmedRow(const Display& display, int row) {
    std::string text = rowString(display, row);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

}  // namespace velmor::testing

namespace velmor::testing {

void CountingDisplay::refresh() {
    ++refreshes;
    for (const DisplayEvent& event : events()) {
        switch (event.kind) {
        case DisplayEvent::Kind::bell: ++bells; break;
        case DisplayEvent::Kind::scrollUp: ++scrolls; break;
        case DisplayEvent::Kind::blank: ++blanks; break;
        }
    }
    Display::refresh();
}

// Adds bells rung since the last refresh, which the tally does not hold yet.
int CountingDisplay::bellsSoFar() const {
    int pending = 0;
    for (const DisplayEvent& event : events())
        if (event.kind == DisplayEvent::Kind::bell) ++pending;
    return bells + pending;
}

}  // namespace velmor::testing
