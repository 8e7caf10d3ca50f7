// Reading a page's answers back: the line that gives each answer back, the
// round trip from a page through its answers to the same page, and every page
// that cannot be read back, each with the page line it names.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "answers/AnswerLines.h"
#include "answers/AnswerRuns.h"
#include "answers/AnswersCheck.h"
#include "answers/AnswersOf.h"
#include "support/VisibleBytes.h"

namespace velmor::testing {
namespace {

using Outcome = PageAnswersRead::Outcome;

TEST(LineForAnswer, GivesTheLineThatKeepsTheAnswerOrSaysWhyNoneDoes) {
    using Line = LineForAnswer::Outcome;
    struct Case {
        const char* label;
        std::string answer;
        Line outcome;
        std::string line;  // the line, or a part of why none
    };
    const std::string comma253 = "," + std::string(252, 'a');
    const std::string comma254 = "," + std::string(253, 'a');
    const Case kCases[] = {
        // Topic: the answer as it stands.
        {"empty", "", Line::line, ""},
        {"a word", "red", Line::line, "red"},
        {"a quote after the first character", "Sam's \"page\"", Line::line, "Sam's \"page\""},
        {"255 characters", std::string(255, 'x'), Line::line, std::string(255, 'x')},
        {"control bytes that are typed", "\x01\x04\x0f\x1a\x7f", Line::line,
         "\x01\x04\x0f\x1a\x7f"},
        {"bytes outside ASCII", "\xe0\xf0\xfe\xff\x80", Line::line, "\xe0\xf0\xfe\xff\x80"},
        // Topic: between double quotes.
        {"a comma", "Smith, John", Line::line, "\"Smith, John\""},
        {"blanks at the ends", " red ", Line::line, "\" red \""},
        {"blanks only", "   ", Line::line, "\"   \""},
        {"253 characters fit with both quotes", comma253, Line::line, "\"" + comma253 + "\""},
        {"254 characters fit with the opening quote", comma254, Line::line, "\"" + comma254},
        // Topic: no line gives it back.
        {"255 characters that need quotes", " " + std::string(254, 'x'), Line::tooLong,
         "needs double quotes for the blanks at its start"},
        {"a double quote first", "\"red\"", Line::beginsWithQuote, "begins with a double quote"},
        {"a double quote and a comma", "a\"b, c", Line::quoteButNeedsQuotes, "for its comma"},
        {"a double quote and a blank at the start", " a\"b", Line::quoteButNeedsQuotes,
         "the blanks at its start"},
        {"a double quote and a blank at the end", "a\"b ", Line::quoteButNeedsQuotes,
         "the blanks at its end"},
        {"a tab", "a\tb", Line::byteNotCarried, "0x09, which a line takes as the key Tab"},
        {"a carriage return", "a\rb", Line::byteNotCarried, "0x0D, which ends a line"},
        {"a line feed", "a\nb", Line::byteNotCarried, "0x0A, which ends a line"},
        {"a 0", std::string("a\0b", 3), Line::byteNotCarried, "0x00, which a line types as 0xFE"},
        {"253", "a\xfd", Line::byteNotCarried, "0xFD, which a line drops"},
        {"Esc", "\x1b[2J", Line::byteNotCarried, "the key Esc"},
        {"Ctrl+C", "a\x03", Line::byteNotCarried, "the key Ctrl+C"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        const LineForAnswer got = lineForAnswer(c.answer);
        EXPECT_EQ(got.outcome, c.outcome);
        if (c.outcome == Line::line) {
            EXPECT_EQ(got.line, c.line);
            // The line holds no more than a line holds, and gives the answer back.
            EXPECT_LE(got.line.size(), 255u);
            const FieldAnswer field = applyFieldRules(got.line);
            EXPECT_TRUE(field.accepted);
            EXPECT_EQ(field.answer, c.answer);
        } else {
            EXPECT_NE(got.why.find(c.line), std::string::npos) << got.why;
        }
    }
}

// Whether a line of an answers file can give the answer back: every byte
// carried as it is, and either the field rules keep the answer as it stands
// (no comma, no blank or double quote first, no blank last) or it has no
// double quote and fits in a line after an opening one.
bool giveable(const std::string& answer) {
    for (char c : answer)
        if (!carriedAsItIs(static_cast<std::uint8_t>(c))) return false;
    const bool asItStands =
        answer.empty() || (answer.front() != ' ' && answer.front() != '"' && answer.back() != ' ' &&
                           answer.find(',') == std::string::npos);
    const bool quoted = answer.find('"') == std::string::npos && answer.size() <= 254;
    return asItStands || quoted;
}

// Whether a page with these answers can be read back: each answer can be
// given back, and (unless `commasInKeywords`) the commas between the keywords
// are the page's own three.
bool readableBack(const AnswerSet& answers, bool commasInKeywords = false) {
    for (int keyword = 1; keyword <= 4; ++keyword)
        if (!commasInKeywords &&
            answers[static_cast<std::size_t>(keyword)].find(',') != std::string::npos)
            return false;
    for (const std::string& answer : answers)
        if (!giveable(answer)) return false;
    return true;
}

// The lines of an answers file, without their line ends.
std::vector<std::string> linesOf(const std::string& file) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < file.size();) {
        const std::size_t end = file.find('\n', at);
        lines.push_back(file.substr(at, end - at));
        at = end == std::string::npos ? file.size() : end + 1;
    }
    return lines;
}

std::string lineFour(const std::string& page) {
    std::size_t start = 0;
    for (int line = 1; line < 4; ++line) start = page.find("\r\n", start) + 2;
    return page.substr(start, page.find("\r\n", start) - start);
}

// The round trip over pages that runs write: random lines, with commas,
// double quotes in every position, blanks at the ends, empty and long lines
// and every byte but the line ends and Ctrl+C, go to a run; its page's answers
// go to a second run, which must write the same page. Only keywords with
// commas of their own may refuse the page.
TEST(AnswersOf, RoundTripsEveryPageThatRunsWrite) {
    TextMaker make(18);
    const auto lineByte = [](std::uint8_t byte) {
        return byte != '\r' && byte != '\n' && byte != 3;
    };
    const auto noQuote = [&](std::uint8_t byte) { return lineByte(byte) && byte != '"'; };
    int roundTrips = 0, ambiguous = 0, runsCut = 0;
    for (int set = 0; set < 800; ++set) {
        SCOPED_TRACE("set " + std::to_string(set));
        std::string input;
        for (int line = 0; line < 48; ++line) {
            std::string text;
            switch (make.below(10)) {
            case 0:
            case 1:
            case 2:
            case 3: text = "\"" + make.text(noQuote, 253) + "\""; break;
            case 4: text = "\"" + make.text(noQuote, 254); break;
            case 5: text = std::string(static_cast<std::size_t>(make.below(40) + 250), 'y'); break;
            default: text = make.text(lineByte, 255); break;
            }
            // Blanks after a closing quote are allowed.
            if (make.chance(10)) text += "  ";
            input += text + (make.chance(20) ? "\r\n" : "\n");
        }
        const RunResult first = runWithAnswers(input);
        if (first.outcome.end != RunOutcome::End::orderly) {
            ++runsCut;  // more lines refused than the set has
            continue;
        }
        const PageAnswersRead read = readPageAnswers(first.page);
        if (read.outcome != Outcome::answers) {
            // Keywords with commas of their own: more than the three that
            // separate them.
            const std::string line = lineFour(first.page);
            EXPECT_EQ(read.outcome, Outcome::ambiguous) << read.reason;
            EXPECT_EQ(read.pageLine, 4);
            EXPECT_GT(std::count(line.begin(), line.end(), ','), 3) << visible(line);
            ++ambiguous;
            continue;
        }
        const RunResult second = runWithAnswers(read.answersFile);
        EXPECT_EQ(second.outcome.end, RunOutcome::End::orderly);
        ASSERT_EQ(second.page, first.page) << "answers:\n" << visible(read.answersFile);
        EXPECT_TRUE(checkAnswers(read.answersFile).passed);
        ++roundTrips;
    }
    // Both ways were taken often enough to mean something.
    EXPECT_GT(roundTrips, 300);
    EXPECT_GT(ambiguous, 50);
    EXPECT_LT(runsCut, 80);
}

// The round trip over answer sets put straight into the page, among them
// answers that no run could take (a byte that no line carries, a double quote
// with a comma): each set that can be read back is, and its answers give the
// same page; each other set is refused, naming the line of its first answer
// that cannot be given back.
TEST(AnswersOf, ReadsBackEverySetThatCanBeAndRefusesTheRest) {
    TextMaker make(1800);
    const auto anyByte = [](std::uint8_t) { return true; };
    int readBack = 0, refused = 0;
    for (int set = 0; set < 3000; ++set) {
        SCOPED_TRACE("set " + std::to_string(set));
        AnswerSet answers;
        for (std::string& answer : answers)
            answer = make.chance(93) ? make.text(carriedAsItIs, 255) : make.text(anyByte, 255);
        // Answers that cannot be given back are common: most sets are made
        // into ones that can, by the least change.
        if (make.chance(70)) {
            for (std::string& answer : answers) {
                for (char& c : answer)
                    if (!carriedAsItIs(static_cast<std::uint8_t>(c))) c = '?';
                if (!giveable(answer)) std::replace(answer.begin(), answer.end(), '"', '\'');
                if (!giveable(answer)) answer.pop_back();
            }
            for (int keyword = 1; keyword <= 4; ++keyword)
                std::replace(answers[static_cast<std::size_t>(keyword)].begin(),
                             answers[static_cast<std::size_t>(keyword)].end(), ',', ';');
        }
        const std::string page = pageFrom(answers);
        const PageAnswersRead read = readPageAnswers(page);
        bool commaInKeyword = false;
        for (int keyword = 1; keyword <= 4; ++keyword)
            commaInKeyword = commaInKeyword || answers[static_cast<std::size_t>(keyword)].find(
                                                   ',') != std::string::npos;
        if (commaInKeyword && read.outcome == Outcome::answers) {
            // Commas of their own in the keywords, yet one split of line 4
            // alone gives answers that a run holds: those are the keywords.
            ASSERT_TRUE(readableBack(answers, true)) << "answers:\n" << visible(read.answersFile);
            const std::vector<std::string> lines = linesOf(read.answersFile);
            for (std::size_t keyword = 1; keyword <= 4; ++keyword)
                EXPECT_EQ(lines[keyword], lineForAnswer(answers[keyword]).line);
            ASSERT_EQ(runWithAnswers(read.answersFile).page, page);
            ++readBack;
            continue;
        }
        if (readableBack(answers)) {
            ASSERT_EQ(read.outcome, Outcome::answers) << read.reason;
            const RunResult again = runWithAnswers(read.answersFile);
            EXPECT_EQ(again.outcome.end, RunOutcome::End::orderly);
            ASSERT_EQ(again.page, page) << "answers:\n" << visible(read.answersFile);
            ++readBack;
            continue;
        }
        ASSERT_NE(read.outcome, Outcome::answers) << "answers:\n" << visible(read.answersFile);
        ++refused;
        // A CR LF inside an answer makes other lines of the page: any refusal.
        bool lineEndInside = false;
        for (const std::string& answer : answers)
            lineEndInside = lineEndInside || answer.find("\r\n") != std::string::npos;
        if (lineEndInside) continue;
        if (commaInKeyword) {
            // Ambiguous, unless one split alone gives answers a run holds;
            // then an answer after it cannot be given back.
            if (read.outcome == Outcome::ambiguous)
                EXPECT_EQ(read.pageLine, 4);
            else
                EXPECT_EQ(read.outcome, Outcome::notGiveable) << read.reason;
            continue;
        }
        // The first answer, in question order, that no line gives back.
        std::size_t first = 0;
        while (giveable(answers[first])) ++first;
        constexpr int kFirstLine[] = {3, 4, 4, 4, 4, 7, 7, 15, 18, 26, 29, 38};
        EXPECT_EQ(read.outcome, Outcome::notGiveable) << read.reason;
        EXPECT_EQ(read.pageLine, kFirstLine[first]) << read.reason;
        EXPECT_NE(read.reason.find(std::string(fieldName(static_cast<Field>(first)))),
                  std::string::npos)
            << read.reason;
    }
    EXPECT_GT(readBack, 800);
    EXPECT_GT(refused, 800);
}

// Keywords with a comma of their own, where only one split of line 4 gives
// keywords that a run can hold (at most 255 characters, each given back by a
// line): the page is read back, not refused as ambiguous.
TEST(AnswersOf, ReadsBackKeywordsThatSplitOneWayIntoAnswersARunHolds) {
    const std::string rest = "w\nb\nn\ng\nl\no\ne@x\n";
    const std::string kInputs[] = {
        // Every other split makes a keyword longer than 255 characters.
        "T\n" + std::string(255, 'A') + "\n\"" + std::string(252, 'B') + ",c\n" +
            std::string(255, 'C') + "\n" + std::string(255, 'D') + "\n" + rest,
        // Every other split makes a keyword with a double quote and a comma.
        "T\na\"1\nb\"2\n\"c,d\"\ne\"3\n" + rest,
    };
    for (const std::string& input : kInputs) {
        SCOPED_TRACE(visible(input.substr(0, 40)));
        const RunResult first = runWithAnswers(input);
        ASSERT_EQ(first.outcome.end, RunOutcome::End::orderly);
        const PageAnswersRead read = readPageAnswers(first.page);
        ASSERT_EQ(read.outcome, Outcome::answers) << read.reason;
        EXPECT_EQ(read.answersFile, input);
    }
}

TEST(AnswersOf, ReadsTheFixturePagesBack) {
    for (const char* name : {"typical", "empty", "special", "example"}) {
        SCOPED_TRACE(name);
        const std::string page = readFixture(std::string(name) + ".htm");
        const PageAnswersRead read = readPageAnswers(page);
        ASSERT_EQ(read.outcome, Outcome::answers) << read.reason;
        EXPECT_EQ(runWithAnswers(read.answersFile).page, page);
    }
    // The example's answers come back as the example file holds them.
    const PageAnswersRead example = readPageAnswers(readFixture("example.htm"));
    std::ifstream file(std::string(VELMOR_FIXTURES) + "/../../examples/answers.txt",
                       std::ios::binary);
    std::ostringstream answers;
    answers << file.rdbuf();
    EXPECT_EQ(example.answersFile, answers.str());
}

// A page that a run ended early, made by a run with the answers from a file.
std::string pageOfRun(const std::string& input) { return runWithAnswers(input).page; }

std::string withReplaced(std::string page, const std::string& from, const std::string& to) {
    const std::size_t at = page.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) page.replace(at, from.size(), to);
    return page;
}

TEST(AnswersOf, RefusesAPageItCannotReadBackAndNamesTheLine) {
    const std::string example = readFixture("example.htm");
    ASSERT_FALSE(example.empty());
    AnswerSet plain = {"T", "k1", "k2", "k3", "k4", "white", "blue", "n", "g", "l", "o", "e@x"};
    auto with = [&plain](std::size_t question, std::string answer) {
        AnswerSet answers = plain;
        answers[question] = std::move(answer);
        return pageFrom(answers);
    };
    struct Case {
        const char* label;
        std::string page;
        Outcome outcome;
        int pageLine;
        std::string reason;  // a part of it
    };
    const Case kCases[] = {
        // Topic: a page that a run did not finish, at each group it prints.
        {"an empty page", "", Outcome::unfinished, 1, "the page is empty"},
        {"ended before the title", pageOfRun(""), Outcome::unfinished, 3,
         "ends after page line 2: the run that wrote it ended before it was given the title"},
        {"ended before the keywords", pageOfRun("T\n"), Outcome::unfinished, 4,
         "ended before it was given the four keywords"},
        {"ended at keyword 2 by Ctrl+C", pageOfRun("T\nk1\nk\x03"), Outcome::unfinished, 4,
         "ends after page line 3"},
        {"ended before the colours", pageOfRun("T\nk1\nk2\nk3\nk4\n"), Outcome::unfinished, 6,
         "ended before it was given the two colours"},
        {"ended before the links", pageOfRun("T\nk1\nk2\nk3\nk4\nw\nb\n"), Outcome::unfinished, 14,
         "ended before it was given the four links"},
        {"ended before the e-mail address", pageOfRun("T\nk1\nk2\nk3\nk4\nw\nb\nn\ng\nl\no\n"),
         Outcome::unfinished, 37, "ended before it was given the e-mail address"},
        {"cut inside a line", example.substr(0, 300), Outcome::unfinished, 11,
         "page line 11 is cut short before its line end"},
        {"the last line end missing", example.substr(0, example.size() - 2), Outcome::unfinished,
         44, "page line 44 is cut short"},
        {"cut right after a group", example.substr(0, example.find("<td>")), Outcome::unfinished,
         14, "ends after page line 13"},
        {"cut after a line no run stops at", example.substr(0, example.find("</tr>")),
         Outcome::unfinished, 21, "where no run stops writing"},
        // Topic: a page that VELMOR did not write.
        {"another program's page", "<html>\r\n<head>\r\n", Outcome::foreign, 1,
         "page line 1 is not as VELMOR writes it (\"<HTML>\")"},
        {"line ends turned into LF", withReplaced(example, "\r\n", "\n"), Outcome::foreign, 1,
         "not as VELMOR writes it"},
        {"a changed fixed piece", withReplaced(example, "TEXT =", "TEXT="), Outcome::foreign, 7,
         "page line 7 is not as VELMOR writes it (\"<BODY BGCOLOR =... TEXT =... >\")"},
        {"an empty line with text", withReplaced(example, "</HEAD>\r\n\r\n", "</HEAD>\r\nx\r\n"),
         Outcome::foreign, 6, "page line 6 is not the empty line VELMOR writes there"},
        {"two titles", withReplaced(example, "<H1>Anna", "<H1>Bert"), Outcome::foreign, 9,
         "page line 9 holds another title than page line 3"},
        {"two text colours",
         withReplaced(example, "mailto:anna@example.com' ><FONT COLOR = darkgreen",
                      "mailto:anna@example.com' ><FONT COLOR = red"),
         Outcome::foreign, 38, "holds another text colour than page line 37"},
        {"a line after the last", example + "\r\n", Outcome::foreign, 45,
         "goes on after page line 44"},
        {"bytes after the last line", example + "x", Outcome::foreign, 45,
         "goes on after page line 44"},
        {"a line longer than VELMOR writes", with(0, std::string(300, 't')), Outcome::foreign, 3,
         "page line 3 is longer than VELMOR writes it (270 characters at most)"},
        {"an answer longer than an answer holds", with(1, std::string(300, 'k')), Outcome::foreign,
         4, "holds keyword 1 of 300 characters, more than the 255"},
        // Topic: keywords whose commas make line 4 ambiguous.
        {"a keyword with a comma", with(2, "a,b"), Outcome::ambiguous, 4,
         "page line 4 can be read as keyword 1 to keyword 4 in more than one way: 4 commas "
         "stand between them where 3 separate them"},
        {"keywords of commas only", with(1, ",,,,"), Outcome::ambiguous, 4, "7 commas"},
        // Topic: an answer that no line of an answers file gives back.
        {"a title that begins with a double quote", with(0, "\"Hi\" there"), Outcome::notGiveable,
         3,
         "page line 3 holds the title, which no line of an answers file gives back: it "
         "begins with a double quote"},
        {"a double quote and a comma", with(11, "a\"b, c"), Outcome::notGiveable, 38,
         "holds a double quote, which ends a quoted answer, and needs double quotes for its "
         "comma"},
        {"a tab in the text colour", with(6, "dark\tgreen"), Outcome::notGiveable, 7,
         "page line 7 holds the text colour"},
        {"a CR in a link", with(10, "a\rb"), Outcome::notGiveable, 29, "0x0D, which ends a line"},
        {"a 0 in the title", with(0, std::string("a\0b", 3)), Outcome::notGiveable, 3,
         "0x00, which a line types as 0xFE"},
        {"253 in a link", with(8, "a\xfd"), Outcome::notGiveable, 18, "0xFD, which a line drops"},
        {"255 characters that need quotes", with(7, " " + std::string(254, 'n')),
         Outcome::notGiveable, 15, "pass the 255 a line holds"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        const PageAnswersRead read = readPageAnswers(c.page);
        EXPECT_EQ(read.outcome, c.outcome);
        EXPECT_EQ(read.pageLine, c.pageLine);
        EXPECT_NE(read.reason.find(c.reason), std::string::npos) << read.reason;
        EXPECT_TRUE(read.answersFile.empty());
    }
}

}  // namespace
}  // namespace velmor::testing
