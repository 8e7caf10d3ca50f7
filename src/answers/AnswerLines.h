#pragma once
// The lines of an answers file as a run reads them: what each byte of a line
// does there, the line that gives back a given answer (or why none can), and
// how the reports of the answer modes show answers and bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/PageTemplate.h"

namespace velmor {

// The functions are cold, as the answer modes are (answers/AnswersOf.h).

// What a byte of a line of redirected standard input does, as the line editor
// takes it.
struct ByteInLine {
    enum class Effect : std::uint8_t {
        typed,         // it is typed as itself
        typedAsOther,  // it is typed as another character (0 as 254)
        dropped,       // it is ignored (253)
        editingKey,    // it acts as an editing key (Backspace, Tab, Esc, ...)
        lineEnd,       // CR or LF: it ends the line
    };
    Effect effect = Effect::typed;
    std::uint8_t typedAs = 0;  // the character typed, for typed and typedAsOther
};
[[gnu::cold]] ByteInLine byteInLine(std::uint8_t byte);

// The name of the key that a control byte acts as: "Backspace", "Tab", "Esc",
// otherwise "Ctrl+" and the key's character ("Ctrl+C", "Ctrl+]").
[[gnu::cold]] std::string controlKeyName(std::uint8_t byte);

// The line of an answers file that gives back an answer: the answer itself
// when the field rules keep it as it stands, else the answer between double
// quotes (with no closing quote when only that fits in a line). Or why no line
// can give it back.
struct LineForAnswer {
    enum class Outcome : std::uint8_t {
        line,
        byteNotCarried,  // a byte that a line cannot carry into an answer
        beginsWithQuote,
        quoteButNeedsQuotes,  // a double quote, with a comma or blanks at an end
        tooLong,              // more than a line holds (with its quotes)
    };
    Outcome outcome = Outcome::line;
    std::string line;    // for Outcome::line, without its line end
    std::size_t at = 0;  // for byteNotCarried: the index of the byte
    // For a refusal: why, as a clause that follows "it" ("begins with a double
    // quote, ...").
    std::string why;
};
[[gnu::cold]] LineForAnswer lineForAnswer(std::string_view answer);

// The answer as the reports show it: between double quotes, with printable
// ASCII as it is and every other byte, the double quote and the backslash as
// an escape (\", \\, \x0d).
[[gnu::cold]] std::string shownAnswer(std::string_view answer);
// A byte as 0x0D.
[[gnu::cold]] std::string hexByte(std::uint8_t byte);
// What a field is called in the reports: "the title", "keyword 1", "the NEWS link".
[[gnu::cold]] std::string_view fieldName(Field field);

// The number of questions, and the field of each in the order they are asked:
// one for each field, in the order of the fields, the e-mail address last, as
// the page's last group waits for it.
inline constexpr int kQuestions = static_cast<int>(Field::emailAddress) + 1;
static_assert(answerBefore(page::kRows[page::kLines - 1].moment) == Field::emailAddress,
              "the last question's answer is the last the page waits for");
[[gnu::cold]] Field fieldOfQuestion(int question);  // 1 to kQuestions

}  // namespace velmor
