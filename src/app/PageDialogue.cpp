/*
 * Runs the question-and-answer session on the console and writes the web page to a file as it
 * goes, so the answers and the file output share one fixed order. A group of page lines is written
 * once the answers it uses are in answers_, which keeps them for later lines that repeat them.
 * Console, file and text-joining steps are each announced through call(), which moves
 * continueOffset_ on. Adding, dropping or reordering a step therefore shifts the offsets of the
 * steps after it.
 */
#include "app/PageDialogue.h"

#include <utility>

#include "runend/RunEnd.h"

namespace velmor {
namespace {

// Offsets of the dialogue's operation calls: the first call's continuation lies
// at kFirstCallOffset, each further call kCallLength bytes on.
constexpr std::uint16_t kFirstCallOffset = 0x0035;
// The first call gives 0x0035, the second 0x003A, the third 0x003F.
constexpr std::uint16_t kCallLength = 5;

constexpr std::string_view kExampleAddress = "www.XYZ.com/XYZ.html";
constexpr std::string_view kExampleEmail = "yourname@XYZ.com";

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

// Zero stands for no call made yet. The offset moves before the operation starts, so if the
// operation throws, it already names the place after it.
void PageDialogue::call() {
    continueOffset_ = continueOffset_ == 0
                          ? kFirstCallOffset
                          : static_cast<std::uint16_t>(continueOffset_ + kCallLength);
}

void PageDialogue::clearScreen() {
    call();
    console_.clearScreen();
}

void PageDialogue::printScreenLine(std::string_view text) {
    call();
    files_.printLine(TextValue::fixed(text));
}

void PageDialogue::printJoinedScreenLine(std::string_view left, std::string_view right) {
    // The join and the print are two operation calls, each with its own offset.
    call();
    TextValue line = joinText(store_, TextValue::fixed(left), TextValue::fixed(right));
    call();
    files_.printLine(std::move(line));
}

// Console::ask adds "? " to the prompt and may repeat the question after a rejected answer; the
// repeats stay within this one call, so the offset does not depend on what is typed.
TextValue PageDialogue::ask(std::string_view prompt) {
    call();
    return console_.ask(TextValue::fixed(prompt));
}

void PageDialogue::writePageLines(int first, int last) {
    for (int number = first; number <= last; ++number) {
        const std::size_t count = pageLinePieceCount(number);
        call();
        // Screen lines use the same printLine without selecting a channel, so each page line
        // selects the page file for itself.
        files_.selectChannel(kPageFileNumber);
        auto piece = [this, number](std::size_t i) {
            const PagePiece p = pageLinePiece(number, i);
            return p.isAnswer ? answers_[p.field].reference() : TextValue::fixed(p.text);
        };
        TextValue text = count == 0 ? TextValue() : piece(0);
        for (std::size_t i = 1; i < count; ++i) {
            call();
            text = joinText(store_, std::move(text), piece(i));
        }
        call();
        files_.printLine(std::move(text));
    }
}

void PageDialogue::runPageDialogue() {
    // Screen 1, the title.
    clearScreen();
    call();
    files_.openFile(TextValue::fixed(kPageFileName), kPageFileNumber);
    writePageLines(1, 2);
    printScreenLine("");
    answers_.title = ask("Please input a Title for your Page");
    writePageLines(3, 3);

    // Screen 2, the keywords.
    clearScreen();
    printScreenLine("");
    printScreenLine("Please input 4 keywords for search engines that describe your page");
    printScreenLine("");
    answers_.keyword1 = ask("Keyword 1");
    answers_.keyword2 = ask("Keyword 2");
    answers_.keyword3 = ask("Keyword 3");
    answers_.keyword4 = ask("keyword 4");
    writePageLines(4, 5);

    // Screen 3, the colours.
    clearScreen();
    printScreenLine("");
    printScreenLine("Lets set a background color and text color for your page");
    printScreenLine("Just call it by its simple name...IE..white...blue...");
    printScreenLine("");
    answers_.backgroundColor = ask("Background color?");
    answers_.textColor = ask("Text color?");
    writePageLines(6, 13);

    // Screen 4, the links.
    clearScreen();
    printScreenLine("");
    printScreenLine("Now were going to enter web site links for your table");
    printJoinedScreenLine("You can enter these in this format: ", kExampleAddress);
    printScreenLine("Subsitute the real path to your page for XYZ...");
    printScreenLine("");
    answers_.newsLink = ask("Input the link to your NEWS page");
    answers_.gamesLink = ask("Input the link to your GAMES page");
    answers_.linksLink = ask("Input the link to your LINKS page");
    answers_.otherLink = ask("Input the link to a page for OTHER");
    writePageLines(14, 36);

    // Screen 5, the e-mail address.
    clearScreen();
    printScreenLine("");
    printScreenLine("Now lets post your email address on your webpage");
    printScreenLine("So that others might contact your regarding your page");
    printJoinedScreenLine("You enter this is this format: ", kExampleEmail);
    printScreenLine("");
    answers_.emailAddress = ask("Email address? ");
    // With this group the ranges 1-2, 3, 4-5, 6-13, 14-36 and 37-44 cover the 44 lines once each,
    // in order.
    writePageLines(37, 44);
    call();
    files_.closeFiles({kPageFileNumber});
    // The orderly end: the dialogue returns, and the run frame runs the end
    // sequence.
}

}  // namespace velmor
