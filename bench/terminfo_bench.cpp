// What learning a terminal costs: VELMOR's own reading of the compiled terminfo entry
// (posix/TerminfoFiles) against the system's terminfo library (setupterm and tigetstr
// for the same capabilities), each finding and reading the entry of xterm-256color and
// of the Linux console. The library is linked here only, for the comparison.
#include <benchmark/benchmark.h>
#include <curses.h>
#include <term.h>

#include <cstdlib>

#include "posix/TerminfoFiles.h"

namespace {

// The capabilities VELMOR reads: cup and the key strings.
const char* const kCapabilities[] = {
    "cup",  "kich1", "kdch1", "khome", "kend", "kpp", "knp", "kcuu1", "kcud1", "kcub1", "kcuf1",
    "kf1",  "kf2",   "kf3",   "kf4",   "kf5",  "kf6", "kf7", "kf8",   "kf9",   "kf10",  "kf11",
    "kf12", "kent",  "kbs",   "kcbt",  "ka1",  "ka3", "kb2", "kc1",   "kc3"};

const char* const kTerminals[] = {"xterm-256color", "linux"};

void BM_ReadTerminfoOwn(benchmark::State& state) {
    const char* term = kTerminals[state.range(0)];
    const velmor::TerminfoPlaces places{};  // the system's folders only
    for (auto _ : state) {
        const auto entry = velmor::readTerminfoEntry(term, places);
        if (!entry) state.SkipWithError("no entry");
        benchmark::DoNotOptimize(entry->keys.size());
    }
}
BENCHMARK(BM_ReadTerminfoOwn)->Arg(0)->Arg(1);

void BM_ReadTerminfoLibrary(benchmark::State& state) {
    const char* term = kTerminals[state.range(0)];
    ::unsetenv("TERMINFO");
    ::unsetenv("TERMINFO_DIRS");
    for (auto _ : state) {
        int error = 0;
        if (::setupterm(const_cast<char*>(term), -1, &error) != OK) state.SkipWithError("none");
        int found = 0;
        for (const char* name : kCapabilities) {
            const char* value = ::tigetstr(const_cast<char*>(name));
            if (value != nullptr && value != reinterpret_cast<char*>(-1)) ++found;
        }
        benchmark::DoNotOptimize(found);
        ::del_curterm(cur_term);
    }
}
BENCHMARK(BM_ReadTerminfoLibrary)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
