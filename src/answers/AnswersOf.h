#pragma once
// The answers that made a page, read back from the page's bytes: each answer
// stands in fixed places of the 44 lines, between the template's fixed pieces.
// They come out as an answers file, one a line, from which a run writes the
// same page again, byte for byte.
#include <cstdint>
#include <string>
#include <string_view>

namespace velmor {

struct PageAnswersRead {
    enum class Outcome : std::uint8_t {
        answers,      // the twelve answers, in `answersFile`
        unfinished,   // the page ends early: the run that wrote it did not finish
        foreign,      // a fixed piece differs: VELMOR did not write this page
        ambiguous,    // a line can be split into its answers in more than one way
        notGiveable,  // an answer that no line of an answers file gives back
    };
    Outcome outcome = Outcome::answers;
    // Twelve lines, each ended by LF.
    std::string answersFile;
    // For a refusal: the page line it concerns, and why, as a sentence without
    // its final stop ("page line 4 ...").
    int pageLine = 0;
    std::string reason;
};

// The answer modes' functions are cold: no run calls them, so their code is
// made small and laid out apart from the code of a run, off the pages a run
// touches.
[[gnu::cold]] PageAnswersRead readPageAnswers(std::string_view page);

// The most bytes a page that VELMOR writes can have; a file longer than this is
// not read whole.
[[gnu::cold]] std::size_t longestPage();

}  // namespace velmor
