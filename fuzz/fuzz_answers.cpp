// The answer modes under arbitrary bytes, held against whole runs on the
// in-memory machine. The first byte chooses the mode; the rest is the input.
// Properties:
//  - nothing crashes;
//  - a page read back gives twelve lines of at most 255 bytes, each ended by
//    LF; a run with them writes the page again, byte for byte, and the check
//    passes them;
//  - the check of an answers file says how a run with it ends; when the run
//    ends in order, the page holds the answers the check says it keeps.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "PropertyCheck.h"
#include "answers/AnswersCheck.h"
#include "answers/AnswersOf.h"
#include "app/PageTemplate.h"
#include "frame/RunFrame.h"
#include "platform/Machine.h"
#include "support/FakeMachine.h"
#include "support/MemoryDisk.h"

namespace {

using namespace velmor;
struct Ran {
    RunOutcome outcome;
    std::string page;
};

// A whole run with standard input and output redirected, on a disk that has
// C:\WTOOLS.
Ran runWith(std::string_view input) {
    Display display(25, 80);
    testing::ScriptedKeyboard keyboard;
    testing::MemoryStreams streams;
    streams.inputConsole = false;
    streams.outputConsole = false;
    streams.input = std::string(input);
    MemoryDisk disk;
    disk.addFolder("C:\\WTOOLS");
    testing::FakeSystem system;
    Machine machine{display, keyboard, streams, disk, system};
    const RunOutcome outcome = RunFrame(machine).run();
    return {outcome, disk.contents("C:\\WTOOLS\\INDEX.HTM")};
}

std::string pageFrom(const std::vector<std::string>& answers) {
    std::string page;
    for (int number = 1; number <= 44; ++number) {
        for (std::size_t i = 0; i < pageLinePieceCount(number); ++i) {
            const PagePiece piece = pageLinePiece(number, i);
            page += piece.isAnswer ? answers[static_cast<std::size_t>(piece.field)]
                                   : std::string(piece.text);
        }
        page += "\r\n";
    }
    return page;
}

void checkPage(std::string_view page) {
    const PageAnswersRead read = readPageAnswers(page);
    if (read.outcome != PageAnswersRead::Outcome::answers) {
        CHECK(read.answersFile.empty() && read.pageLine >= 1 && read.pageLine <= 45);
        return;
    }
    int lines = 0;
    std::size_t start = 0;
    for (std::size_t end; (end = read.answersFile.find('\n', start)) != std::string::npos;
         start = end + 1) {
        CHECK(end - start <= 255);
        ++lines;
    }
    CHECK(lines == 12 && start == read.answersFile.size());
    const Ran again = runWith(read.answersFile);
    CHECK(again.outcome.end == RunOutcome::End::orderly);
    CHECK(again.page == page);
    CHECK(checkAnswers(read.answersFile).passed);
}

void checkFile(std::string_view input) {
    const AnswersChecked checked = checkAnswers(input);
    const Ran ran = runWith(input);
    switch (checked.runEnd) {
    case AnswersChecked::RunEnd::wholePage:
        CHECK(ran.outcome.end == RunOutcome::End::orderly);
        CHECK(checked.answers.size() == 12);
        CHECK(ran.page == pageFrom(checked.answers));
        break;
    case AnswersChecked::RunEnd::pastEnd:
        CHECK(ran.outcome.exitCode == 62 && !checked.passed);
        break;
    case AnswersChecked::RunEnd::interrupted:
        CHECK(ran.outcome.end == RunOutcome::End::interrupted && !checked.passed);
        break;
    }
    CHECK(!checked.report.empty() && checked.report.back() == '\n');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    if ((data[0] & 1) == 0) {
        checkPage(input);
    } else {
        checkFile(input);
    }
    return 0;
}
