// The place a fatal report names: every step of the page dialogue that can
// fail, made to fail in turn, with the offset the user reads in the report.
// The dialogue's table of steps writes each step's offset down beside it (and
// its build fails when a changed step or template row moves them); this table
// pins what the user reads, down to each page line's print.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/RunRig.h"

namespace velmor::testing {
namespace {

constexpr int kAnswers = 12;

// The bytes of each page line of a run with twelve empty answers, line end
// included.
std::vector<std::size_t> emptyPageLineSizes() {
    const std::string page = readFixture("empty.htm");
    std::vector<std::size_t> sizes;
    std::size_t start = 0;
    for (std::size_t end; (end = page.find("\r\n", start)) != std::string::npos; start = end + 2)
        sizes.push_back(end + 2 - start);
    return sizes;
}

// The page as a character device whose write fails during the print of page
// line `line` (1-based): it writes each byte as the next one arrives, so the
// writes before that print are the bytes of the lines before it.
void failPrintOfLine(RunRig& rig, int line) {
    const std::vector<std::size_t> sizes = emptyPageLineSizes();
    std::size_t before = 0;
    for (int i = 0; i + 1 < line; ++i) before += sizes[static_cast<std::size_t>(i)];
    rig.disk.addCharacterDevice(kPagePath);
    rig.disk.failCall(DiskCall::write, DosError::accessDenied, ExtendedError::accessDenied,
                      static_cast<int>(before));
}

struct Failure {
    ErrorCode code;
    std::string place;  // the four digits of the offset
};

// A run with empty answers from a file, output to a file, prepared by `setUp`;
// the code and the offset of its report.
Failure runFailing(const std::function<void(RunRig&)>& setUp, int answers = kAnswers) {
    RunRig rig;
    rig.redirect({.input = true, .output = true});
    rig.streams.input = std::string(static_cast<std::size_t>(answers), '\n');
    setUp(rig);
    const RunOutcome outcome = rig.run();
    const std::string output = rig.streams.allOutput();
    const std::string marker = " at address 1234:";
    const std::size_t at = output.find(marker);
    if (outcome.end != RunOutcome::End::fatal || at == std::string::npos) return {0, "none"};
    return {outcome.code, output.substr(at + marker.size(), 4)};
}

TEST(ReportOffsets, EveryStepOfTheDialogueHasItsOwnPlace) {
    struct Case {
        std::string label;
        std::function<void(RunRig&)> setUp;
        int answers;
        ErrorCode code;
        const char* place;
    };
    std::vector<Case> cases = {
        {"opening the page file", [](RunRig& rig) { rig.disk = MemoryDisk(); }, kAnswers,
         error::pathNotFound, "003A"},
        {"the first join (no room for its text)", [](RunRig& rig) { rig.system.dataArea = 0x1000; },
         kAnswers, error::outOfStringSpace, "0062"},
        // The page of empty answers is 588 bytes: its first block is written when
        // line 38 brings the 513th byte, the rest at the close.
        {"the first block, in the print of line 38 (the disk takes nothing)",
         [](RunRig& rig) { rig.disk.acceptOnly(0); }, kAnswers, error::diskFull, "030F"},
        {"closing the page file (the disk takes one block)",
         [](RunRig& rig) { rig.disk.acceptOnly(512); }, kAnswers, error::diskFull, "0350"},
    };
    // Each question, when the answers end before it.
    const char* const kAskPlaces[kAnswers] = {"0058", "0085", "008A", "008F", "0094", "00F3",
                                              "00F8", "018E", "0193", "0198", "019D", "02D3"};
    for (int answers = 0; answers < kAnswers; ++answers)
        cases.push_back({"question " + std::to_string(answers + 1) + " (the input has ended)",
                         [](RunRig&) {}, answers, error::inputPastEndOfFile, kAskPlaces[answers]});
    // Each page line's print.
    const char* const kPrintPlaces[44] = {
        "0044", "004E", "006C", "00CB", "00D5", "0102", "0120", "012A", "013E", "0148", "0152",
        "015C", "0166", "01A7", "01BB", "01C5", "01CF", "01E3", "01ED", "01F7", "0201", "020B",
        "0215", "021F", "0229", "023D", "0247", "0251", "0265", "026F", "0279", "0283", "028D",
        "0297", "02A1", "02AB", "02E7", "030F", "0319", "0323", "032D", "0337", "0341", "034B"};
    for (int line = 1; line <= 44; ++line)
        cases.push_back({"the print of page line " + std::to_string(line),
                         [line](RunRig& rig) { failPrintOfLine(rig, line); }, kAnswers,
                         error::deviceIoError, kPrintPlaces[line - 1]});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Failure failure = runFailing(c.setUp, c.answers);
        EXPECT_EQ(failure.code, c.code);
        EXPECT_EQ(failure.place, c.place);
    }
}

}  // namespace
}  // namespace velmor::testing
