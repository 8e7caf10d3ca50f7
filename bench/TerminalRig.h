#pragma once
// In-process machines for the benchmarks: the real terminal renderer (inside a
// TerminalDisplay) writing into a sink that counts bytes and writes, a keyboard
// that types at a person's pace or in bursts and records marks on the way, and
// the in-memory streams, disk and system of the tests.
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "console/Console.h"
#include "pagefile/FileTable.h"
#include "platform/Machine.h"
#include "posix/TerminalDisplay.h"
#include "support/FakeMachine.h"
#include "support/MemoryDisk.h"
#include "text/Text.h"

namespace velmor::bench {

// Where the renderer's bytes go: counted, then dropped.
class CountingSink final : public ByteSink {
public:
    void write(std::string_view sent) override {
        ++writes;
        bytes += static_cast<long long>(sent.size());
    }
    long long bytes = 0;
    long long writes = 0;
};

// What the sink had received at a moment, and when that moment was.
struct Mark {
    std::chrono::steady_clock::time_point at{};
    long long bytes = 0;
    long long writes = 0;
};

// Keys in order, with waits and marks between them. A wait means the next key
// has not arrived yet: the editor sees no key waiting, shows the screen and
// reads, and the keyboard refreshes the display once more before it blocks, as
// the terminal keyboard does. Keys with no wait between them are typed ahead (a
// paste). A mark is recorded as soon as it comes to the front: right after the
// key before it is handed out, or after the wait before it.
class PacedKeyboard final : public Keyboard {
public:
    PacedKeyboard(Display& display, const CountingSink& sink) : display_(display), sink_(sink) {}

    PacedKeyboard& key(std::uint8_t character, std::uint8_t scanCode) {
        script_.push_back({Entry::Kind::key, PcKey{character, scanCode}, 0});
        return *this;
    }
    PacedKeyboard& extended(std::uint8_t scanCode) { return key(0, scanCode); }
    // Characters typed ahead, in one burst ("\r" is Enter).
    PacedKeyboard& burst(std::string_view text) {
        for (char c : text) key(static_cast<std::uint8_t>(c), 0);
        return *this;
    }
    // Characters typed one at a time, each after a wait.
    PacedKeyboard& slowly(std::string_view text) {
        for (char c : text) pause().key(static_cast<std::uint8_t>(c), 0);
        return *this;
    }
    PacedKeyboard& pause() {
        script_.push_back({Entry::Kind::wait, {}, 0});
        return *this;
    }
    PacedKeyboard& mark(int id) {
        script_.push_back({Entry::Kind::mark, {}, id});
        const auto index = static_cast<std::size_t>(id);
        if (index >= marks.size()) marks.resize(index + 1);
        return *this;
    }

    bool keyWaiting() override {
        for (const Entry& entry : script_) {
            if (entry.kind == Entry::Kind::mark) continue;
            return entry.kind == Entry::Kind::key;
        }
        return false;
    }

    PcKey readKey() override {
        for (;;) {
            recordMarks();
            if (script_.empty()) return kCtrlBreak;  // the script is over: the run ends
            const Entry entry = script_.front();
            script_.pop_front();
            if (entry.kind == Entry::Kind::wait) {
                display_.refresh();
                continue;
            }
            recordMarks();
            return entry.key;
        }
    }

    void discardTypedAhead() override {
        while (!script_.empty() && script_.front().kind == Entry::Kind::key) script_.pop_front();
    }

    std::vector<Mark> marks;

private:
    struct Entry {
        enum class Kind : std::uint8_t { key, wait, mark };
        Kind kind;
        PcKey key;
        int id;
    };

    void recordMarks() {
        while (!script_.empty() && script_.front().kind == Entry::Kind::mark) {
            marks[static_cast<std::size_t>(script_.front().id)] =
                Mark{std::chrono::steady_clock::now(), sink_.bytes, sink_.writes};
            script_.pop_front();
        }
    }

    Display& display_;
    const CountingSink& sink_;
    std::deque<Entry> script_;
};

// A 25 x 80 screen on a 25 x 80 UTF-8 terminal of the xterm kind.
inline constexpr TerminalTraits kTerminal{25, 80, true, false};

// A machine whose display is the terminal renderer over a counting sink; the
// disk has C:\WTOOLS.
struct TerminalMachine {
    TerminalMachine() { disk.addFolder("C:\\WTOOLS"); }

    CountingSink sink;
    TerminalDisplay display{sink, -1, kTerminal.rows, kTerminal.columns, kTerminal};
    PacedKeyboard keyboard{display, sink};
    testing::MemoryStreams streams;
    MemoryDisk disk;
    testing::FakeSystem system;
    Machine machine{display, keyboard, streams, disk, system};
};

// A console on that machine, cleared and shown once.
struct TerminalConsole {
    TerminalConsole() {
        console.recordDisplayState();
        console.clearScreen();
        host.display.refresh();
    }
    TerminalMachine host;
    TextStore store{60000};
    Console console{host.machine, store};
    FileTable files{host.disk, console};
};

}  // namespace velmor::bench
