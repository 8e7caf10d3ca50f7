#pragma once
// The page dialogue: five screens, twelve questions, and the page written into
// the page file group by group as the answers it needs come in.
#include <cstdint>
#include <string_view>

#include "app/PageTemplate.h"
#include "console/Console.h"
#include "pagefile/FileTable.h"
#include "runend/RunEnd.h"
#include "text/Text.h"

namespace velmor {

struct PageAnswers {
    TextValue title, keyword1, keyword2, keyword3, keyword4, backgroundColor, textColor, newsLink,
        gamesLink, linksLink, otherLink, emailAddress;
    TextValue& operator[](Field field);
};

inline constexpr std::string_view kPageFileName = "c:\\wtools\\index.htm";
inline constexpr int kPageFileNumber = 1;

class PageDialogue {
public:
    PageDialogue(Console& console, FileTable& files, TextStore& store);

    // Runs the dialogue to its end. Its last step is the orderly end, endRun,
    // which it returns; an interruption or a fatal error leaves it by RunEnding.
    RunEnding runPageDialogue();

    // The place in the dialogue at which it would continue after the operation
    // in progress: each operation call has its own fixed offset.
    std::uint16_t continueOffset() const { return continueOffset_; }

private:
    // The next operation call within a step: its place is the next one on.
    void nextCall();
    void writePageLines(int first, int last);

    Console& console_;
    FileTable& files_;
    TextStore& store_;
    PageAnswers answers_;
    std::uint16_t continueOffset_ = 0;
};

}  // namespace velmor
