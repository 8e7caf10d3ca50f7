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

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "TerminalRig.h"
#include "console/LineEditor.h"
#include "frame/RunFrame.h"
#include "posix/PosixStreams.h"
#include "support/ConsoleRig.h"
#include "support/RunRig.h"

namespace velmor::bench {
namespace {

constexpr std::uint8_t kHome = 71;
constexpr std::uint8_t kEnd = 79;
constexpr std::uint8_t kLeft = 75;
constexpr std::uint8_t kRight = 77;
constexpr std::uint8_t kIns = 82;
constexpr std::uint8_t kDel = 83;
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
        rig.redirect({.input = true, .output = true});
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

// One key in the middle of a 40-character line, with 20 characters after the
// cursor: what a shell's line editor is measured by.
template <typename Key>
void measureKeyMidLine(benchmark::State& state, bool insertMode, Key key) {
    measureKeys(state, [&](PacedKeyboard& k) {
        k.burst(std::string(40, 'a'));
        for (int i = 0; i < 20; ++i) k.extended(kLeft);
        if (insertMode) k.extended(kIns);
        k.pause().mark(0);
        key(k);
        k.pause().mark(1).burst("\r");
    });
}

void BM_KeyInsertMidLine(benchmark::State& state) {
    measureKeyMidLine(state, true, [](PacedKeyboard& k) { k.key('x', 45); });
}
BENCHMARK(BM_KeyInsertMidLine)->UseManualTime();

void BM_KeyBackspaceMidLine(benchmark::State& state) {
    measureKeyMidLine(state, false, [](PacedKeyboard& k) { k.key(8, 14); });
}
BENCHMARK(BM_KeyBackspaceMidLine)->UseManualTime();

void BM_KeyDelMidLine(benchmark::State& state) {
    measureKeyMidLine(state, false, [](PacedKeyboard& k) { k.extended(kDel); });
}
BENCHMARK(BM_KeyDelMidLine)->UseManualTime();

void BM_KeyLeftMidLine(benchmark::State& state) {
    measureKeyMidLine(state, false, [](PacedKeyboard& k) { k.extended(kLeft); });
}
BENCHMARK(BM_KeyLeftMidLine)->UseManualTime();

void BM_KeyRightMidLine(benchmark::State& state) {
    measureKeyMidLine(state, false, [](PacedKeyboard& k) { k.extended(kRight); });
}
BENCHMARK(BM_KeyRightMidLine)->UseManualTime();

void BM_KeyRightAtEnd(benchmark::State& state) {
    measureKeys(state, [](PacedKeyboard& k) {
        k.burst(std::string(40, 'a')).pause().mark(0).extended(kRight).pause().mark(1).burst("\r");
    });
}
BENCHMARK(BM_KeyRightAtEnd)->UseManualTime();

void BM_Paste255(benchmark::State& state) {
    measureKeys(state, [](PacedKeyboard& k) {
        k.pause().mark(0).burst(std::string(255, 'p')).pause().mark(1).burst("\r");
    });
}
BENCHMARK(BM_Paste255)->UseManualTime();

// ---- Long answers from a redirected standard input -------------------------------------

constexpr std::size_t kLongAnswer = 10'000;

// Answers of `length` characters (letters and digits, as a script might paste),
// each ended by LF.
std::string longAnswers(int count, std::size_t length) {
    static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string all;
    for (int line = 0; line < count; ++line) {
        for (std::size_t i = 0; i < length; ++i) all += kAlphabet[(line + i) % 36];
        all += '\n';
    }
    return all;
}

// A temporary file with the given content, read from its start by every
// iteration: standard input redirected from a file, read in blocks by the real
// streams.
class AnswersFile {
public:
    explicit AnswersFile(const std::string& content) {
        const char* base = std::getenv("TMPDIR");
        std::string name =
            std::string(base != nullptr && *base ? base : "/tmp") + "/velmor-bench-XXXXXX";
        fd_ = ::mkstemp(name.data());
        if (fd_ < 0) return;
        ::unlink(name.c_str());
        if (::write(fd_, content.data(), content.size()) != static_cast<ssize_t>(content.size())) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~AnswersFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    AnswersFile(const AnswersFile&) = delete;
    AnswersFile& operator=(const AnswersFile&) = delete;
    // The descriptor, at the file's start again.
    int rewound() const {
        ::lseek(fd_, 0, SEEK_SET);
        return fd_;
    }
    bool ok() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// Reports the time per byte of the answers besides the time per iteration.
void setBytesPerIteration(benchmark::State& state, std::size_t bytes) {
    const auto total = static_cast<double>(bytes) * static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(total));
    state.counters["time_per_byte"] =
        benchmark::Counter(total, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The whole run with twelve 10,000-character answers from a file, standard
// output to /dev/null, the page to the memory disk: `velmor < answers > out`.
// Each line is refused past 240 characters in groups of 16, one beep each.
void BM_RunLongAnswers(benchmark::State& state) {
    const std::string answers = longAnswers(12, kLongAnswer);
    const AnswersFile file(answers);
    const int output = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (!file.ok() || output < 0) state.SkipWithError("no temporary file or /dev/null");
    for (auto _ : state) {
        PosixStreams streams(file.rewound(), output, -1, StreamRoles{.inputIsFile = true}, nullptr);
        Display display(25, 80);
        testing::ScriptedKeyboard keyboard;
        MemoryDisk disk;
        disk.addFolder("C:\\WTOOLS");
        testing::FakeSystem system;
        Machine machine{display, keyboard, streams, disk, system};
        const RunOutcome outcome = RunFrame(machine).run();
        if (outcome.exitCode != 0) state.SkipWithError("the run failed");
        benchmark::DoNotOptimize(disk.contents(testing::kPagePath));
    }
    if (output >= 0) ::close(output);
    setBytesPerIteration(state, answers.size());
}
BENCHMARK(BM_RunLongAnswers);

// One 10,000-character line read by the line editor from a file. Argument 0:
// standard output redirected too (to /dev/null), nothing is echoed; 1: the
// output is the terminal (the real renderer into a counting sink), the line is
// echoed (a file never keeps a read waiting, so the screen is shown only after Enter). Timed from
// the first byte taken to the screen shown after Enter; the terminal and its screen are the same
// from one line to the next, as in a run.
void BM_EditLongLine(benchmark::State& state) {
    const bool echoed = state.range(0) == 1;
    const std::string answer = longAnswers(1, kLongAnswer);
    const AnswersFile file(answer);
    const int output = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (!file.ok() || output < 0) state.SkipWithError("no temporary file or /dev/null");
    double bytes = 0, writes = 0;
    TerminalMachine host;
    TextStore store(60000);
    for (auto _ : state) {
        PosixStreams streams(file.rewound(), output, -1,
                             StreamRoles{.outputIsConsole = echoed, .inputIsFile = true}, nullptr);
        Machine machine{host.display, host.keyboard, streams, host.disk, host.system};
        Console console(machine, store);
        console.recordDisplayState();
        console.setRedirection({true, !echoed});
        console.clearScreen();
        console.writeText(kTitlePrompt);
        host.display.refresh();
        const long long bytesBefore = host.sink.bytes;
        const long long writesBefore = host.sink.writes;
        const auto from = std::chrono::steady_clock::now();
        const std::string line = editLine(console);
        host.display.refresh();
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count());
        benchmark::DoNotOptimize(line.data());
        bytes += static_cast<double>(host.sink.bytes - bytesBefore);
        writes += static_cast<double>(host.sink.writes - writesBefore);
    }
    if (output >= 0) ::close(output);
    setPerIteration(state, "terminal_bytes", bytes);
    setPerIteration(state, "terminal_writes", writes);
    setBytesPerIteration(state, answer.size());
}
BENCHMARK(BM_EditLongLine)->Arg(0)->Arg(1)->UseManualTime();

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
