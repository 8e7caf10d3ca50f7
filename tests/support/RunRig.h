#pragma once
// A whole run on an in-memory machine: the run frame's run() with a scripted
// keyboard or redirected streams, a memory disk that has C:\WTOOLS, and a fake
// system.
#include <fstream>
#include <sstream>
#include <string>

#include "console/Console.h"
#include "frame/RunFrame.h"
#include "support/FakeMachine.h"
#include "support/MemoryDisk.h"

namespace velmor::testing {

inline constexpr char kPagePath[] = "C:\\WTOOLS\\INDEX.HTM";

struct RunRig {
    explicit RunRig(int rows = 25, int columns = 80) : display(rows, columns) {
        disk.addFolder("C:\\WTOOLS");
    }
    void redirect(Redirection redirection) {
        const bool input = redirection.input;
        const bool output = redirection.output;
        streams.inputConsole = !input;
        streams.outputConsole = !output;
    }
    RunOutcome run() {
        RunFrame frame(machine);
        return frame.run();
    }
    std::string page() const { return disk.contents(kPagePath); }
    std::string row(int r) const { return trimmedRow(display, r); }

    CountingDisplay display;
    ScriptedKeyboard keyboard;
    MemoryStreams streams;
    MemoryDisk disk;
    FakeSystem system;
    Machine machine{display, keyboard, streams, disk, system};
};

inline std::string readFixture(const std::string& name) {
    std::ifstream in(std::string(VELMOR_FIXTURES) + "/" + name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

}  // namespace velmor::testing
