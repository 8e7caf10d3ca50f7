#pragma once
// The check of an answers file: the file read as a run reads its redirected
// standard input, by the system's own line editor and field rules on an
// in-memory machine, and a report of what the run makes of it: for each
// question the line it takes and the answer it keeps, and each problem with its
// line.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velmor {

struct AnswersChecked {
    // How a run with this file ends.
    enum class RunEnd : std::uint8_t {
        wholePage,    // the orderly end: the page is complete
        pastEnd,      // "Input past end of file" before the twelfth answer
        interrupted,  // a Ctrl+C byte: "*Break*"
    };
    RunEnd runEnd = RunEnd::wholePage;
    // The answers the run keeps, in question order.
    std::vector<std::string> answers;
    // Lines ended by LF, the last of them the verdict.
    std::string report;
    // The file passes: twelve lines that make a whole page, one answer each,
    // with nothing of a line lost and nothing left over.
    bool passed = false;
};

// Cold, as the answer modes are (answers/AnswersOf.h).
[[gnu::cold]] AnswersChecked checkAnswers(std::string_view input);

}  // namespace velmor
