#include "app/PageDialogue.h"

#include <array>
#include <optional>
#include <utility>

namespace velmor {
namespace {

// Each operation call of the dialogue has its own place, which a fatal report
// names: the offset at which the dialogue would continue after it. The calls
// lie kCallLength bytes apart.
constexpr std::uint16_t kCallLength = 5;

enum class Operation : std::uint8_t {
    clearScreen,
    openPageFile,
    printScreenLine,
    // A screen line made of two fixed texts joined: the join, then the print.
    printJoinedScreenLine,
    ask,
    // The page lines of one moment: for each line the selection of the page
    // file, a join for each piece after the first, and the print.
    writePageLines,
    closePageFile,
};

// A step of the dialogue and the offset of its first operation call.
struct Step {
    std::uint16_t offset;
    Operation operation;
    std::string_view text{};                       // the screen line (its left part), or the prompt
    std::string_view right{};                      // the right part of a joined screen line
    Field answer = Field::title;                   // what a question sets
    PageMoment moment = PageMoment::afterOpening;  // which page lines are written
    int firstLine = 0;
    int lastLine = 0;
};

constexpr Step clearScreen(std::uint16_t at) { return {at, Operation::clearScreen}; }
constexpr Step openPageFile(std::uint16_t at) { return {at, Operation::openPageFile}; }
constexpr Step screenLine(std::uint16_t at, std::string_view text) {
    return {at, Operation::printScreenLine, text};
}
constexpr Step joinedScreenLine(std::uint16_t at, std::string_view left, std::string_view right) {
    return {at, Operation::printJoinedScreenLine, left, right};
}
constexpr Step question(std::uint16_t at, std::string_view prompt, Field answer) {
    return {at, Operation::ask, prompt, {}, answer};
}
constexpr Step pageLines(std::uint16_t at, PageMoment moment) {
    const page::LineRange lines = page::linesAt(moment);
    return {at, Operation::writePageLines, {}, {}, Field::title, moment, lines.first, lines.last};
}
constexpr Step closePageFile(std::uint16_t at) { return {at, Operation::closePageFile}; }

constexpr std::string_view kExampleAddress = "www.XYZ.com/XYZ.html";
constexpr std::string_view kExampleEmail = "yourname@XYZ.com";

using enum Field;
using enum PageMoment;

// The dialogue, step by step, with the offset of each step's first call beside
// it. A step of page lines makes as many calls as its lines have pieces (and a
// selection and a print each): a row added to or moved in the template, or a
// piece added to one, moves the offsets of every step after it, and the check
// below the table says so when the program is built.
// clang-format off
constexpr Step kSteps[] = {
    // Screen 1, the title.
    clearScreen(0x0035),
    openPageFile(0x003A),
    pageLines(0x003F, afterOpening),
    screenLine(0x0053, ""),
    question(0x0058, "Please input a Title for your Page", title),
    pageLines(0x005D, afterTitle),
    // Screen 2, the keywords.
    clearScreen(0x0071),
    screenLine(0x0076, ""),
    screenLine(0x007B, "Please input 4 keywords for search engines that describe your page"),
    screenLine(0x0080, ""),
    question(0x0085, "Keyword 1", keyword1),
    question(0x008A, "Keyword 2", keyword2),
    question(0x008F, "Keyword 3", keyword3),
    question(0x0094, "keyword 4", keyword4),
    pageLines(0x0099, afterKeyword4),
    // Screen 3, the colours.
    clearScreen(0x00DA),
    screenLine(0x00DF, ""),
    screenLine(0x00E4, "Lets set a background color and text color for your page"),
    screenLine(0x00E9, "Just call it by its simple name...IE..white...blue..."),
    screenLine(0x00EE, ""),
    question(0x00F3, "Background color?", backgroundColor),
    question(0x00F8, "Text color?", textColor),
    pageLines(0x00FD, afterTextColor),
    // Screen 4, the links.
    clearScreen(0x016B),
    screenLine(0x0170, ""),
    screenLine(0x0175, "Now were going to enter web site links for your table"),
    joinedScreenLine(0x017A, "You can enter these in this format: ", kExampleAddress),
    screenLine(0x0184, "Subsitute the real path to your page for XYZ..."),
    screenLine(0x0189, ""),
    question(0x018E, "Input the link to your NEWS page", newsLink),
    question(0x0193, "Input the link to your GAMES page", gamesLink),
    question(0x0198, "Input the link to your LINKS page", linksLink),
    question(0x019D, "Input the link to a page for OTHER", otherLink),
    pageLines(0x01A2, afterOtherLink),
    // Screen 5, the e-mail address.
    clearScreen(0x02B0),
    screenLine(0x02B5, ""),
    screenLine(0x02BA, "Now lets post your email address on your webpage"),
    screenLine(0x02BF, "So that others might contact your regarding your page"),
    joinedScreenLine(0x02C4, "You enter this is this format: ", kExampleEmail),
    screenLine(0x02CE, ""),
    question(0x02D3, "Email address? ", emailAddress),
    pageLines(0x02D8, afterEmailAddress),
    closePageFile(0x0350),
};
// clang-format on

// The operation calls a step makes.
constexpr int callsOf(const Step& step) {
    switch (step.operation) {
    case Operation::clearScreen:
    case Operation::openPageFile:
    case Operation::printScreenLine:
    case Operation::ask:
    case Operation::closePageFile: return 1;
    case Operation::printJoinedScreenLine: return 2;
    case Operation::writePageLines: {
        int calls = 0;
        for (int line = step.firstLine; line <= step.lastLine; ++line) {
            const auto pieces = static_cast<int>(page::kRows[line - 1].count);
            calls += 1 + (pieces > 1 ? pieces - 1 : 0) + 1;
        }
        return calls;
    }
    }
    return 0;
}

constexpr bool offsetsFollowTheCalls() {
    for (std::size_t i = 1; i < std::size(kSteps); ++i)
        if (kSteps[i].offset != kSteps[i - 1].offset + kCallLength * callsOf(kSteps[i - 1]))
            return false;
    return true;
}
static_assert(kSteps[0].offset == 0x0035 && offsetsFollowTheCalls(),
              "each step's offset is the last one's plus its calls: write the offsets anew");

// The questions come in the order of the fields, each group of page lines right
// after the question its moment names, and every moment once, in order: so
// every page line is written once, as soon as the answers it holds are in.
constexpr bool groupsFollowTheirQuestions() {
    int nextField = 0;
    int nextMoment = 0;
    const Step* previous = nullptr;
    for (const Step& step : kSteps) {
        if (step.operation == Operation::ask && static_cast<int>(step.answer) != nextField++)
            return false;
        if (step.operation == Operation::writePageLines) {
            if (static_cast<int>(step.moment) != nextMoment++) return false;
            const std::optional<Field> after = answerBefore(step.moment);
            if (after ? previous->operation != Operation::ask || previous->answer != *after
                      : previous->operation != Operation::openPageFile)
                return false;
        }
        previous = &step;
    }
    return nextField == static_cast<int>(Field::emailAddress) + 1 &&
           nextMoment == static_cast<int>(PageMoment::afterEmailAddress) + 1;
}
static_assert(groupsFollowTheirQuestions(), "each group of page lines right after its answer");

// The steps as the program keeps them: the texts in one block of characters
// that each step names by place and length, so that the table holds no
// addresses (each would be fixed up at every start, as the template's would).
struct PackedStep {
    std::uint16_t offset;
    Operation operation;
    Field answer;
    std::uint8_t firstLine;
    std::uint8_t lastLine;
    std::uint16_t textStart;  // the text, then at once the right part
    std::uint8_t textLength;
    std::uint8_t rightLength;
};

constexpr std::size_t stepTextBytes() {
    std::size_t bytes = 0;
    for (const Step& step : kSteps) bytes += step.text.size() + step.right.size();
    return bytes;
}

struct PackedSteps {
    std::array<PackedStep, std::size(kSteps)> steps{};
    std::array<char, stepTextBytes()> text{};
};

constexpr PackedSteps packSteps() {
    PackedSteps packed;
    std::size_t at = 0;
    for (std::size_t i = 0; i < std::size(kSteps); ++i) {
        const Step& step = kSteps[i];
        packed.steps[i] = {step.offset,
                           step.operation,
                           step.answer,
                           static_cast<std::uint8_t>(step.firstLine),
                           static_cast<std::uint8_t>(step.lastLine),
                           static_cast<std::uint16_t>(at),
                           static_cast<std::uint8_t>(step.text.size()),
                           static_cast<std::uint8_t>(step.right.size())};
        for (char c : step.text) packed.text[at++] = c;
        for (char c : step.right) packed.text[at++] = c;
    }
    return packed;
}

constexpr PackedSteps kPackedSteps = packSteps();

}  // namespace

TextValue& PageAnswers::operator[](Field field) {
    switch (field) {
    case Field::title: return title;
    case Field::keyword1: return keyword1;
    case Field::keyword2: return keyword2;
    case Field::keyword3: return keyword3;
    case Field::keyword4: return keyword4;
    case Field::backgroundColor: return backgroundColor;
    case Field::textColor: return textColor;
    case Field::newsLink: return newsLink;
    case Field::gamesLink: return gamesLink;
    case Field::linksLink: return linksLink;
    case Field::otherLink: return otherLink;
    case Field::emailAddress: return emailAddress;
    }
    // Reached only by a value outside the enumerators, since each of the twelve returns above.
    return title;
}

PageDialogue::PageDialogue(Console& console, FileTable& files, TextStore& store)
    : console_(console), files_(files), store_(store) {}

void PageDialogue::nextCall() {
    continueOffset_ = static_cast<std::uint16_t>(continueOffset_ + kCallLength);
}

void PageDialogue::writePageLines(int first, int last) {
    for (int number = first; number <= last; ++number) {
        if (number != first) nextCall();
        const std::size_t count = pageLinePieceCount(number);
        files_.selectChannel(kPageFileNumber);
        auto piece = [this, number](std::size_t i) {
            const PagePiece p = pageLinePiece(number, i);
            return p.isAnswer ? answers_[p.field].reference() : TextValue::fixed(p.text);
        };
        TextValue text = count == 0 ? TextValue() : piece(0);
        for (std::size_t i = 1; i < count; ++i) {
            nextCall();
            text = joinText(store_, std::move(text), piece(i));
        }
        nextCall();
        files_.printLine(std::move(text));
    }
}

RunEnding PageDialogue::runPageDialogue() {
    for (const PackedStep& step : kPackedSteps.steps) {
        continueOffset_ = step.offset;
        const std::string_view text(kPackedSteps.text.data() + step.textStart, step.textLength);
        switch (step.operation) {
        case Operation::clearScreen: console_.clearScreen(); break;
        case Operation::openPageFile:
            files_.openFile(TextValue::fixed(kPageFileName), kPageFileNumber);
            break;
        case Operation::printScreenLine: files_.printLine(TextValue::fixed(text)); break;
        case Operation::printJoinedScreenLine: {
            const std::string_view right(text.data() + text.size(), step.rightLength);
            TextValue line = joinText(store_, TextValue::fixed(text), TextValue::fixed(right));
            nextCall();
            files_.printLine(std::move(line));
            break;
        }
        case Operation::ask: answers_[step.answer] = console_.ask(TextValue::fixed(text)); break;
        case Operation::writePageLines: writePageLines(step.firstLine, step.lastLine); break;
        case Operation::closePageFile: files_.closeFiles({kPageFileNumber}); break;
        }
    }
    // The last step, the orderly end: the run frame runs the end sequence.
    return endRun();
}

}  // namespace velmor
