#pragma once
// In-memory doubles of the keyboard, the standard streams and the system, for
// driving the console and whole runs inside a test.
#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Display.h"
#include "platform/Keyboard.h"
#include "platform/StandardStreams.h"
#include "platform/System.h"

namespace velmor::testing {

// Keys in the order they are typed. A pause between two keys means the second
// has not arrived yet when the editor asks whether a key is waiting.
class ScriptedKeyboard : public Keyboard {
public:
    // Typed characters; "\r" is Enter, "\x7f" Backspace, "\x03" Ctrl+C.
    ScriptedKeyboard& type(std::string_view text);
    ScriptedKeyboard& key(std::uint8_t character, std::uint8_t scanCode);
    ScriptedKeyboard& extended(std::uint8_t scanCode) { return key(0, scanCode); }
    ScriptedKeyboard& pause();

    bool keyWaiting() override;
    PcKey readKey() override;
    void discardTypedAhead() override;

    // Keys read after the script ran out (each read then gives Ctrl+Break).
    int readsPastEnd = 0;
    int discards = 0;
    int reads = 0;

private:
    struct Entry {
        PcKey key;
        bool pause;
    };
    std::deque<Entry> script_;
};

class MemoryStreams : public StandardStreams {
public:
    bool inputConsole = true;
    bool outputConsole = true;
    std::string input;
    std::size_t inputPosition = 0;  // the next byte to read
    std::string output;             // what was flushed, in order
    std::string buffered;           // written but not yet flushed
    int outputWrites = 0;           // flushes that wrote something
    int inputReads = 0;             // calls of readInputByte
    bool handedBack = false;
    // Whether the bytes not yet read are offered as read ahead, as the real
    // streams offer the rest of their block: the line editor then takes runs of
    // typed characters at once. Off, every byte goes through readInputByte.
    bool offersReadAhead = true;
    // Whether a read of the input may wait, as a pipe's may: the console then shows
    // the screen and writes what is buffered first. Memory never keeps a read waiting.
    bool readsWait = false;
    // Why the output fails from its next flush that writes something on (a full
    // disk, a device that fails); none: it never does.
    OutputFault failsWith = OutputFault::none;
    OutputFault fault = OutputFault::none;  // as failsWith made it

    bool inputIsConsole() const override { return inputConsole; }
    bool inputMayWait() const override { return readsWait; }
    OutputFault outputFault() const override { return fault; }
    bool outputIsConsole() const override { return outputConsole; }
    int readInputByte() override;
    std::span<const std::uint8_t> bufferedInput() const override;
    void takeInput(std::size_t count) override;
    void writeOutput(std::string_view bytes) override { buffered.append(bytes); }
    void flushOutput() override;
    void handBackUnreadInput(LastLineEnd lastLineEnd) override {
        handedBack = true;
        if (lastLineEnd == LastLineEnd::carriageReturn && inputPosition < input.size() &&
            input[inputPosition] == '\n')
            ++inputPosition;
    }
    // Everything written so far, flushed or not.
    std::string allOutput() const { return output + buffered; }
};

class FakeSystem : public System {
public:
    SystemVersion systemVersion{7, 10};
    std::uint32_t dataArea = 0x10000;
    std::uint16_t segment = 0x1234;
    int pauses = 0;
    int signal = 0;
    int signalQueries = 0;  // calls of interruptingSignal()
    // Whether interruptionWord() gives the word `signal` lives in.
    bool offersInterruptionWord = true;
    bool consoleTaken = false;
    bool rawKeyboard = false;
    int giveBacks = 0;

    SystemVersion version() override { return systemVersion; }
    std::uint32_t dataAreaSize() override { return dataArea; }
    std::uint16_t codeSegment() override { return segment; }
    void pause() override { ++pauses; }
    int interruptingSignal() override {
        ++signalQueries;
        return signal;
    }
    const volatile int* interruptionWord() override {
        return offersInterruptionWord ? &signal : nullptr;
    }
    void takeOverConsole(KeySource keys) override {
        consoleTaken = true;
        rawKeyboard = keys == KeySource::terminal;
    }
    void giveBackConsole() override { ++giveBacks; }
};

// A row of the display as text (cell characters as bytes).
std::string rowString(const Display& display, int row);
// The row with trailing blanks removed.
std::string trimmedRow(const Display& display, int row);

}  // namespace velmor::testing

namespace velmor::testing {

// A display that counts its refreshes and what they carried away.
class CountingDisplay : public Display {
public:
    using Display::Display;
    int refreshes = 0;
    int bells = 0;
    int scrolls = 0;
    int blanks = 0;
    // A terminal that stopped taking what is drawn.
    bool stalledTerminal = false;
    void refresh() override;
    bool stalled() const override { return stalledTerminal; }
    // Bells rung so far, refreshed or not.
    int bellsSoFar() const;
};

}  // namespace velmor::testing
