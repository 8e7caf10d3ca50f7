// The check of an answers file: each problem named with its line, the example
// file clean, and what it says a run makes of a file held against what a run
// makes of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "answers/AnswerRuns.h"
#include "answers/AnswersCheck.h"
#include "support/VisibleBytes.h"

namespace velmor::testing {
namespace {

using RunEnd = AnswersChecked::RunEnd;

// Twelve short answers, one for each question in order, that pass the check as they stand. A case
// changes one line or adds some, so what the report then says comes from that change.
std::string twelve(const std::string& lineEnd = "\n") {
    std::string lines;
    for (const char* answer :
         {"T", "k1", "k2", "k3", "k4", "white", "blue", "n", "g", "l", "o", "e@x"})
        lines += std::string(answer) + lineEnd;
    return lines;
}

// `input` with line `number` (from 1) replaced by `line`.
std::string withLine(int number, const std::string& line) {
    std::string input = twelve();
    std::size_t start = 0;
    for (int at = 1; at < number; ++at) start = input.find('\n', start) + 1;
    input.replace(start, input.find('\n', start) - start, line);
    return input;
}

std::string examples() {
    // Opened as binary so that the line ends reach the check as they are in the file.
    std::ifstream file(std::string(VELMOR_FIXTURES) + "/../../examples/answers.txt",
                       std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// Each case runs the check once on its input and compares the verdict, the way the run ends and
// parts of the report. passed and runEnd are separate answers: a file with a line left over still
// gives the whole page, yet does not pass.
TEST(AnswersCheck, NamesEachProblemWithItsLine) {
    struct Case {
        const char* label;
        std::string input;
        bool passed;
        RunEnd runEnd;
        std::vector<std::string> lines;  // lines the report holds, in this order
    };
    const std::string example = examples();
    // A file that cannot be opened reads as an empty text. Stopping here tells that apart from a
    // wrong report on the example.
    ASSERT_FALSE(example.empty());
    const Case kCases[] = {
        // Topic: files that pass.
        {"the example file",
         example,
         true,
         RunEnd::wholePage,
         {"line 1: question 1, the title: \"Anna's Garden, Kitchen and Trails\"",
          "line 5: question 5, keyword 4: \"caf&eacute;\"",
          "line 12: question 12, the e-mail address: \"anna@example.com\"",
          "a run makes the whole page from these 12 lines, one answer a line"}},
        {"CR LF line ends",
         twelve("\r\n"),
         true,
         RunEnd::wholePage,
         {"line 12: question 12, the e-mail address: \"e@x\""}},
        {"CR line ends",
         twelve("\r"),
         true,
         RunEnd::wholePage,
         {"line 2: question 2, keyword 1: \"k1\"", "line 12: question 12"}},
        {"bytes outside ASCII are a note",
         withLine(3, "caf\xc3\xa9"),
         true,
         RunEnd::wholePage,
         {"line 3: note: bytes outside ASCII: 0xC3 at column 4, 0xA9 at column 5; the page "
          "holds them as they are, which in code page 437, the character set VELMOR shows, "
          "reads \"\xe2\x94\x9c\xe2\x8c\x90\"",
          "line 3: question 3, keyword 2: \"caf\\xc3\\xa9\""}},
        {"0 and 253",
         withLine(2, std::string("a\0b\xfd", 4)),
         true,
         RunEnd::wholePage,
         {"line 2: note: 0x00 at column 2 is typed as 0xFE, which reads \"\xe2\x96\xa0\" in "
          "code page 437",
          "line 2: note: 0xFD at column 4 is dropped",
          "line 2: question 2, keyword 1: \"a\\xfeb\""}},
        {"bytes that act as keys",
         withLine(8, "nx\x08\tz"),
         true,
         RunEnd::wholePage,
         {"line 8: note: bytes that act as editing keys: 0x08 (Backspace) at column 3, 0x09 "
          "(Tab) at column 4; the answer is the line as they edit it",
          "line 8: question 8, the NEWS link: \"n       z\""}},
        // Topic: a line refused with "Redo from start".
        {"a comma outside quotes",
         "Smith, John\n" + twelve(),
         false,
         RunEnd::wholePage,
         {"line 1: refused with \"Redo from start\" (a comma outside double quotes): question "
          "1, the title, is asked again, so every later answer moves one question up",
          "line 2: question 1, the title: \"T\"", "line 13: question 12",
          "a run makes the whole page, but not one answer a line as the file stands: 1 "
          "problem above"}},
        {"text after the closing quote",
         withLine(6, "\"white\" x") + "e@x\n",
         false,
         RunEnd::wholePage,
         {"line 6: refused with \"Redo from start\" (text after the closing double quote): "
          "question 6, the background colour, is asked again",
          "line 7: question 6, the background colour: \"blue\""}},
        {"a refusal that leaves the run short",
         withLine(1, "a,b"),
         false,
         RunEnd::pastEnd,
         {"line 1: refused", "line 12: question 11, the OTHER link: \"e@x\"",
          "after line 12: the input ends with 11 answers of 12: the run ends with \"Input past "
          "end of file\" (62) at question 12, the e-mail address",
          "a run does not finish the page: it ends with \"Input past end of file\" (62)"}},
        // Topic: a line over 255 characters.
        {"300 characters",
         withLine(4, std::string(300, 'x')),
         false,
         RunEnd::wholePage,
         {"line 4: more than the 255 characters a line holds (a Tab counts as the blanks it "
          "makes): the run keeps 252 of them",
          "line 4: question 4, keyword 3: \"" + std::string(252, 'x') + "\""}},
        {"255 characters fit",
         withLine(4, std::string(255, 'x')),
         true,
         RunEnd::wholePage,
         {"line 4: question 4, keyword 3: \"" + std::string(255, 'x') + "\""}},
        {"a Tab past 255",
         withLine(4, std::string(250, 'x') + "\ty"),
         false,
         RunEnd::wholePage,
         {"line 4: more than the 255 characters a line holds (a Tab counts as the blanks it "
          "makes): the run keeps 251 of them"}},
        {"Ctrl+G beeps but loses nothing",
         withLine(4, "a\x07"),
         true,
         RunEnd::wholePage,
         {"line 4: note: bytes that act as editing keys: 0x07 (Ctrl+G) at column 2"}},
        // Topic: the end of the input.
        {"no line end on the last line",
         twelve().substr(0, twelve().size() - 1),
         false,
         RunEnd::pastEnd,
         {"line 11: question 11",
          "line 12: no line end: the input ends inside this line, so the run ends with "
          "\"Input past end of file\" (62) at question 12, the e-mail address"}},
        {"ten lines",
         twelve().substr(0, twelve().find("o\n")),
         false,
         RunEnd::pastEnd,
         {"after line 10: the input ends with 10 answers of 12: the run ends with \"Input past "
          "end of file\" (62) at question 11, the OTHER link"}},
        {"nothing at all",
         "",
         false,
         RunEnd::pastEnd,
         {"the input is empty: the run ends with \"Input past end of file\" (62) at question 1, "
          "the title"}},
        {"one line left over",
         twelve() + "more\n",
         false,
         RunEnd::wholePage,
         {"line 13: left over after the twelfth answer: a run does not read it"}},
        {"an empty line left over",
         twelve() + "\n",
         false,
         RunEnd::wholePage,
         {"line 13: left over"}},
        {"lines left over",
         twelve() + "a\nb\nc",
         false,
         RunEnd::wholePage,
         {"lines 13 to 15: left over after the twelfth answer: a run does not read them"}},
        {"the LF of the last CR LF is no line",
         twelve("\r\n"),
         true,
         RunEnd::wholePage,
         {"one answer a line"}},
        // Topic: Ctrl+C.
        {"Ctrl+C",
         withLine(2, "ab\x03"),
         false,
         RunEnd::interrupted,
         {"line 1: question 1, the title: \"T\"",
          "line 2: 0x03 at column 3 acts as Ctrl+C: it ends the run with \"*Break*\" (status "
          "130) at question 2, keyword 1",
          "a run does not finish the page: it ends with \"*Break*\" (status 130)"}},
    };
    for (const Case& c : kCases) {
        // Puts the case's label into each failure message, as all cases share the same checks.
        SCOPED_TRACE(c.label);
        const AnswersChecked checked = checkAnswers(c.input);
        EXPECT_EQ(checked.passed, c.passed) << checked.report;
        EXPECT_EQ(checked.runEnd, c.runEnd);
        // Each search starts where the last match ended, so the texts must occur in the order
        // given. When one is not found, the position stays, and the texts after it are still
        // looked for.
        std::size_t at = 0;
        for (const std::string& line : c.lines) {
            const std::size_t found = checked.report.find(line, at);
            EXPECT_NE(found, std::string::npos) << "no [" << line << "] in\n" << checked.report;
            if (found != std::string::npos) at = found + line.size();
        }
        // The verdict is the last line; every line ends with LF.
        ASSERT_FALSE(checked.report.empty());
        // back() needs a report that is not empty, which is why the line before stops the test
        // instead of only noting a failure.
        EXPECT_EQ(checked.report.back(), '\n');
        // The search starts before the final LF, or it would find that one. In "x\na run y\n", 10
        // bytes long, it starts at 8 and finds the LF at 1, so the last line starts at 2. For a
        // report of one line rfind gives npos, and adding 1 wraps to 0, the start of that line.
        const std::size_t lastStart = checked.report.rfind('\n', checked.report.size() - 2) + 1;
        // The verdicts for a finished and for an unfinished page both begin with these six
        // characters.
        EXPECT_EQ(checked.report.substr(lastStart, 6), "a run ");
    }
}

TEST(AnswersCheck, ShowsEveryAnswerByteReadably) {
    // Escapes for the quote, the backslash, control bytes and bytes outside
    // ASCII: a report on a terminal cannot move its cursor.
    const AnswersChecked checked = checkAnswers(withLine(1, "a\"b\\c\x01\x1a\x7f\xff"));
    // The literal is escaped twice, once for C++ and once as the report does it: the answer's
    // double quote must appear as a backslash and a quote, and its byte 0x01 as the four
    // characters \x01.
    EXPECT_NE(
        checked.report.find("line 1: question 1, the title: \"a\\\"b\\\\c\\x01\\x1a\\x7f\\xff\""),
        std::string::npos)
        << checked.report;
    for (char c : checked.report) {
        // Where char is signed, a byte from 0x80 up would be negative and fail the comparison
        // below. Such bytes and 0x7F pass this loop; for the answer itself the search above covers
        // them.
        const auto byte = static_cast<std::uint8_t>(c);
        EXPECT_TRUE(byte == '\n' || byte >= 0x20) << static_cast<int>(byte);
    }
}

// What the check says a run makes of a file, held against what a run makes of
// it: random files with refused lines, long lines, editing bytes, Ctrl+C now
// and then, short files and files without their last line end.
TEST(AnswersCheck, SaysWhatARunMakesOfTheFile) {
    // The fixed seed makes the same files on each run with a given standard library, so the file
    // number in a failure is enough to find the input again.
    TextMaker make(62);
    // CR and LF would split a line in two, and byte 3 would end nearly every run early. Ctrl+C is
    // put in on purpose below; the other control bytes stay allowed.
    const auto lineByte = [](std::uint8_t byte) {
        return byte != '\r' && byte != '\n' && byte != 3;
    };
    // Counts the files by the numeric value of their RunEnd, which therefore has to lie between 0
    // and 2.
    int ends[3] = {};
    for (int file = 0; file < 1500; ++file) {
        SCOPED_TRACE("file " + std::to_string(file));
        std::string input;
        // About one file in five has 0 to 11 lines, too few for twelve answers. The others have 12
        // to 19, which leaves some lines to make up for refused ones or to be left over.
        const int lines = make.chance(20) ? make.below(12) : 12 + make.below(8);
        for (int line = 0; line < lines; ++line) {
            // An opening double quote lets commas stand in an answer, so more lines are taken than
            // with plain text alone. With the quote, 254 characters make exactly 255, the most a
            // line holds; plain lines go up to 300 and so pass that limit.
            std::string text =
                make.chance(40) ? "\"" + make.text(lineByte, 254) : make.text(lineByte, 300);
            // An empty text takes the byte at position 0, so this works for any length.
            if (make.chance(1)) text.insert(text.size() / 2, "\x03");
            input += text;
            // Only the last line can lack its end, in about 15 files of 100. The kind of line end
            // is drawn anew for each line, so one file can mix LF, CR LF and CR.
            if (line + 1 < lines || make.chance(85))
                input += make.chance(30) ? (make.chance(50) ? "\r\n" : "\r") : "\n";
        }
        // The check and the run get the same bytes, and the check's result then decides what the
        // run must have done.
        const AnswersChecked checked = checkAnswers(input);
        const RunResult run = runWithAnswers(input);
        ++ends[static_cast<int>(checked.runEnd)];
        switch (checked.runEnd) {
        case RunEnd::wholePage: {
            ASSERT_EQ(run.outcome.end, RunOutcome::End::orderly) << visible(input);
            AnswerSet answers;
            // Has to hold before the copy, which writes into an array of fixed size and would run
            // past its end with more answers.
            ASSERT_EQ(checked.answers.size(), answers.size());
            std::copy(checked.answers.begin(), checked.answers.end(), answers.begin());
            // The page is built from the answers the check reported, so a single byte on which the
            // two disagree shows up as a different page. Whether the file passed is left open
            // here, because refused or left over lines can still give a whole page.
            ASSERT_EQ(run.page, pageFrom(answers)) << visible(input);
            break;
        }
        case RunEnd::pastEnd:
            // 62 is the code of "Input past end of file", the error the report names for this
            // ending.
            ASSERT_EQ(run.outcome.exitCode, 62) << visible(input);
            EXPECT_FALSE(checked.passed);
            break;
        case RunEnd::interrupted:
            ASSERT_EQ(run.outcome.end, RunOutcome::End::interrupted) << visible(input);
            EXPECT_FALSE(checked.passed);
            break;
        }
        // A file that passes is twelve lines, each ended.
        if (checked.passed) {
            // This holds in one direction only: a file with lines left over also has twelve
            // answers and does not pass.
            EXPECT_EQ(checked.answers.size(), 12u);
        }
    }
    // These counts keep the comparison from passing on too little: if a change to the random files
    // stopped producing one kind of ending, its branch above would no longer be tried and nothing
    // else would fail. Ctrl+C goes into about one line in a hundred, so few files end that way.
    EXPECT_GT(ends[0], 100);
    EXPECT_GT(ends[1], 100);
    EXPECT_GT(ends[2], 5);
}

}  // namespace
}  // namespace velmor::testing
