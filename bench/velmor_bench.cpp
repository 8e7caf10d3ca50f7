// In-process benchmarks: whole runs through the run frame, and single keys and
// screen operations through the console and the terminal renderer into a
// counting sink. Each reports, besides its time, what it sent to the terminal
// (bytes, writes) or to the streams and the disk, per iteration.
//
// The key benchmarks and the clear time only the operation itself (manual time),
// not the setting up of the line or the screen before it. A key is timed from
// the moment it is handed to the editor until the screen is shown and the
// keyboard would block for the next one, both refreshes included (the editor's,
// and the keyboard's own before it blocks, as on the terminal).
#include <benchmark/benchmark.h>

#include <string>

#include "TerminalRig.h"
#include "console/LineEditor.h"
#include "frame/RunFrame.h"
#include "support/RunRig.h"

namespace velmor::bench {
namespace {

constexpr std::uint8_t kHome = 71;
constexpr std::uint8_t kEnd = 79;
constexpr char kTitlePrompt[] = "Please input a Title for your Page? ";

double secondsBetween(const Mark& from, const Mark& to) {
    return std::chrono::duration<double>(to.at - from.at).count();
}

void setPerIteration(benchmark::State& state, const std::string& name, double total) {
    state.counters[name] = benchmark::Counter(total, benchmark::Counter::kAvgIterations);
}

// ---- Whole runs -------------------------------------------------------------------

std::vector<std::string> answerLines(const std::string& fixture) {
    std::vector<std::string> lines;
    const std::string all = testing::readFixture(fixture + ".answers");
    std::size_t start = 0;
    for (std::size_t end; (end = all.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(all.substr(start, end - start));
    return lines;
}

// Answers from memory, output to memory: the whole run frame with the dialogue,
// the page written to the memory disk.
void BM_RunRedirected(benchmark::State& state) {
    const std::string answers = testing::readFixture("typical.answers");
    double pageWrites = 0, cuts = 0, outputWrites = 0;
    for (auto _ : state) {
        testing::RunRig rig;
        rig.redirect(true, true);
        rig.streams.input = answers;
        const RunOutcome outcome = rig.run();
        if (outcome.exitCode != 0) state.SkipWithError("the run failed");
        benchmark::DoNotOptimize(rig.disk.contents(testing::kPagePath));
        pageWrites += static_cast<double>(rig.disk.writeSizes().size());
        cuts += rig.disk.cuts();
        outputWrites += rig.streams.outputWrites;
    }
    setPerIteration(state, "page_writes", pageWrites);
    setPerIteration(state, "page_cuts", cuts);
    setPerIteration(state, "stdout_writes", outputWrites);
}
BENCHMARK(BM_RunRedirected);

// A person typing the twelve answers of the typical fixture, a key at a time, on
// the terminal: the five screens' bytes and writes, the release included in the
// last one.
void BM_RunInteractive(benchmark::State& state) {
    const std::vector<std::string> answers = answerLines("typical");
    // Answers after which the next screen begins: the title, keyword 4, the
    // text colour, the OTHER link.
    const std::size_t screenEnds[] = {0, 4, 6, 10};
    double bytes[5] = {}, writes[5] = {};
    double totalBytes = 0, totalWrites = 0;
    for (auto _ : state) {
        TerminalMachine host;
        int markId = 0;
        for (std::size_t i = 0; i < answers.size(); ++i) {
            host.keyboard.slowly(answers[i]).pause().key('\r', 28);
            if (markId < 4 && screenEnds[markId] == i) host.keyboard.mark(markId++);
        }
        RunFrame frame(host.machine);
        const RunOutcome outcome = frame.run();
        if (outcome.exitCode != 0) state.SkipWithError("the run failed");
        std::vector<Mark> marks = host.keyboard.marks;
        marks.insert(marks.begin(), Mark{});
        marks.push_back(Mark{{}, host.sink.bytes, host.sink.writes});
        for (std::size_t s = 0; s < 5; ++s) {
            bytes[s] += static_cast<double>(marks[s + 1].bytes - marks[s].bytes);
            writes[s] += static_cast<double>(marks[s + 1].writes - marks[s].writes);
        }
        totalBytes += static_cast<double>(host.sink.bytes);
        totalWrites += static_cast<double>(host.sink.writes);
    }
    for (std::size_t s = 0; s < 5; ++s) {
        const std::string screen = "screen" + std::to_string(s + 1);
        setPerIteration(state, (screen + "_bytes").c_str(), bytes[s]);
        setPerIteration(state, (screen + "_writes").c_str(), writes[s]);
    }
    setPerIteration(state, "bytes", totalBytes);
    setPerIteration(state, "writes", totalWrites);
}
BENCHMARK(BM_RunInteractive);

// ---- Keys in the line editor ----------------------------------------------------------

// Runs editLine on a fresh console with the title's prompt; the script marks the
// measured stretch with marks 0 and 1 and ends the line with Enter.
template <typename Script>
void measureKeys(benchmark::State& state, Script script) {
    double bytes = 0, writes = 0;
    for (auto _ : state) {
        TerminalConsole rig;
        rig.console.writeText(kTitlePrompt);
        PacedKeyboard& keyboard = rig.host.keyboard;
        script(keyboard);
        const std::string line = editLine(rig.console);
        benchmark::DoNotOptimize(line.data());
        const Mark& from = keyboard.marks.at(0);
        const Mark& to = keyboard.marks.at(1);
        state.SetIterationTime(secondsBetween(from, to));
        bytes += static_cast<double>(to.bytes - from.bytes);
        writes += static_cast<double>(to.writes - from.writes);
    }
    setPerIteration(state, "bytes", bytes);
    setPerIteration(state, "writes", writes);
}

void BM_KeyTypedAtEndOf200(benchmark::State& state) {
    measureKeys(state, [](PacedKeyboard& k) {
        k.burst(std::string(200, 'a')).pause().mark(0).key('x', 0).pause().mark(1).burst("\r");
    });
}
BENCHMARK(BM_KeyTypedAtEndOf200)->UseManualTime();

void BM_KeyHomeOn255(benchmark::State& state) {
    measureKeys(state, [](PacedKeyboard& k) {
        k.burst(std::string(255, 'a')).pause().mark(0).extended(kHome).pause().mark(1).burst("\r");
    });
}
BENCHMARK(BM_KeyHomeOn255)->UseManualTime();

void BM_KeyEndOn255(benchmark::State& state) {
    measureKeys(state, [](PacedKeyboard& k) {
        k.burst(std::string(255, 'a'))
            .pause()
            .extended(kHome)
            .pause()
            .mark(0)
            .extended(kEnd)
            .pause()
            .mark(1)
            .burst("\r");
    });
}
BENCHMARK(BM_KeyEndOn255)->UseManualTime();

void BM_Paste255(benchmark::State& state) {
    measureKeys(state, [](PacedKeyboard& k) {
        k.pause().mark(0).burst(std::string(255, 'p')).pause().mark(1).burst("\r");
    });
}
BENCHMARK(BM_Paste255)->UseManualTime();

// ---- Screen operations ------------------------------------------------------------------

// One line printed on the bottom row of a full text window: the window scrolls
// by one row. The scroll region was set by the scrolls before (steady state).
void BM_ScrollTextWindow(benchmark::State& state) {
    TerminalConsole rig;
    constexpr std::string_view text = "Now were going to enter web site links for your table";
    for (int i = 0; i < 30; ++i) rig.files.printLine(TextValue::fixed(text));
    rig.host.display.refresh();
    const long long bytesBefore = rig.host.sink.bytes;
    const long long writesBefore = rig.host.sink.writes;
    const unsigned long scrollsBefore = rig.console.scrollCount();
    for (auto _ : state) {
        rig.files.printLine(TextValue::fixed(text));
        rig.host.display.refresh();
    }
    if (rig.console.scrollCount() - scrollsBefore != static_cast<unsigned long>(state.iterations()))
        state.SkipWithError("not one scroll per line");
    setPerIteration(state, "bytes", static_cast<double>(rig.host.sink.bytes - bytesBefore));
    setPerIteration(state, "writes", static_cast<double>(rig.host.sink.writes - writesBefore));
}
BENCHMARK(BM_ScrollTextWindow);

// The text window full of text, cleared.
void BM_ClearScreen(benchmark::State& state) {
    double bytes = 0, writes = 0;
    for (auto _ : state) {
        TerminalConsole rig;
        for (int row = 1; row <= 24; ++row)
            for (int column = 1; column <= 80; ++column)
                rig.host.display.cell(row, column).character = static_cast<std::uint8_t>('A' + row);
        rig.host.display.refresh();
        const CountingSink& sink = rig.host.sink;
        const Mark from{std::chrono::steady_clock::now(), sink.bytes, sink.writes};
        rig.console.clearScreen();
        rig.host.display.refresh();
        const Mark to{std::chrono::steady_clock::now(), sink.bytes, sink.writes};
        state.SetIterationTime(secondsBetween(from, to));
        bytes += static_cast<double>(to.bytes - from.bytes);
        writes += static_cast<double>(to.writes - from.writes);
    }
    setPerIteration(state, "bytes", bytes);
    setPerIteration(state, "writes", writes);
}
BENCHMARK(BM_ClearScreen)->UseManualTime();

}  // namespace
}  // namespace velmor::bench
