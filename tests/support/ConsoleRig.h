#pragma once
// A console on an in-memory machine of any size, for screen and editor tests.
#include <string>
#include <type_traits>

#include "console/Console.h"
#include "platform/DiskServices.h"
#include "platform/Machine.h"
#include "platform/NoDisk.h"
#include "support/FakeMachine.h"
#include "text/Text.h"

namespace velmor::testing {

// Disk services for tests that open no file.
using velmor::NoDisk;

// The keyboard of a rig: one that watches the display is given it.
template <typename KeyboardDouble>
KeyboardDouble keyboardOn(const Display& display) {
    if constexpr (std::is_constructible_v<KeyboardDouble, const Display&>) {
        return KeyboardDouble(display);
    } else {
        return KeyboardDouble();
    }
}

template <typename KeyboardDouble>
struct ConsoleRigWith {
    ConsoleRigWith(int rows, int columns) : display(rows, columns) { console.recordDisplayState(); }
    void redirect(Redirection redirection) {
        const bool input = redirection.input;
        const bool output = redirection.output;
        streams.inputConsole = !input;
        streams.outputConsole = !output;
        console.setRedirection({input, output});
    }
    std::string row(int r) const { return trimmedRow(display, r); }

    CountingDisplay display;
    KeyboardDouble keyboard = keyboardOn<KeyboardDouble>(display);
    MemoryStreams streams;
    NoDisk disk;
    FakeSystem system;
    Machine machine{display, keyboard, streams, disk, system};
    TextStore store{60000};
    Console console{machine, store};
};

using ConsoleRig = ConsoleRigWith<ScriptedKeyboard>;

}  // namespace velmor::testing
