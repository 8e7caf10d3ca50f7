#include "answers/AnswersOf.h"

#include <array>
#include <optional>
#include <unordered_map>
#include <vector>

#include "answers/AnswerLines.h"
#include "app/PageTemplate.h"

namespace velmor {
namespace {

constexpr int kPageLines = page::kLines;
constexpr std::size_t kLongestAnswer = 255;
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kNotVelmor = ", so VELMOR did not write the page";

using KnownAnswers = std::array<std::optional<std::string_view>, kQuestions>;

std::size_t index(Field field) { return static_cast<std::size_t>(field); }

// A page line as a pattern: fixed texts with answers between them, adjacent
// fixed texts (and answers already known) joined into one:
// fixed[0] answers[0] fixed[1] ... answers[n - 1] fixed[n].
struct LinePattern {
    std::vector<std::string> fixed{std::string()};
    std::vector<Field> answers;
};

LinePattern patternOf(int number, const KnownAnswers& known) {
    LinePattern pattern;
    for (std::size_t i = 0; i < pageLinePieceCount(number); ++i) {
        const PagePiece piece = pageLinePiece(number, i);
        if (!piece.isAnswer) {
            pattern.fixed.back() += piece.text;
        } else if (const auto& value = known[index(piece.field)]) {
            pattern.fixed.back() += *value;
        } else {
            pattern.answers.push_back(piece.field);
            pattern.fixed.emplace_back();
        }
    }
    return pattern;
}

// The line's fixed pieces with "..." for each answer, as a reader can hold it
// against the page.
std::string shapeOf(int number) {
    std::string shape;
    for (std::size_t i = 0; i < pageLinePieceCount(number); ++i) {
        const PagePiece piece = pageLinePiece(number, i);
        shape += piece.isAnswer ? std::string_view("...") : piece.text;
    }
    return shape;
}

// The longest line a run writes as page line `number`: its fixed pieces and
// answers of the most characters an answer holds.
std::size_t longestLine(int number) {
    std::size_t length = 0;
    for (std::size_t i = 0; i < pageLinePieceCount(number); ++i) {
        const PagePiece piece = pageLinePiece(number, i);
        length += piece.isAnswer ? kLongestAnswer : piece.text.size();
    }
    return length;
}

// The ways a line splits into the pattern's answers: 0, 1, or 2 for two or
// more. With exactly one, `values` holds the answers.
class Splitter {
public:
    Splitter(std::string_view line, const LinePattern& pattern)
        : line_(line), pattern_(pattern), path_(pattern.answers.size()) {}

    int count() {
        const std::vector<std::string>& fixed = pattern_.fixed;
        if (pattern_.answers.empty()) return line_ == fixed[0] ? 1 : 0;
        const std::string_view first = fixed.front();
        const std::string_view last = fixed.back();
        if (line_.size() < first.size() + last.size() || !line_.starts_with(first) ||
            !line_.ends_with(last))
            return 0;
        middle_ = line_.substr(first.size(), line_.size() - first.size() - last.size());
        return countFrom(0, 0);
    }
    // After count(): the ways the line splits into answers that a run can hold,
    // each at most 255 characters and of a form the field rules give.
    // A page that splits several ways, but only one of them into such answers,
    // was written by that one.
    int countHeld() {
        if (pattern_.answers.empty()) return count();
        values_.clear();
        held_.clear();
        return countHeldFrom(0, 0);
    }
    const std::vector<std::string_view>& values() const { return values_; }

private:
    // The field rules keep a comma only between double quotes, and a double
    // quote only where no quotes are needed; a byte that a line does not carry
    // can still be typed, so it counts as a letter here.
    static bool held(std::string_view answer) {
        if (answer.size() > kLongestAnswer) return false;
        std::string typed(answer);
        for (char& c : typed)
            if (byteInLine(static_cast<std::uint8_t>(c)).effect != ByteInLine::Effect::typed)
                c = 'x';
        return lineForAnswer(typed).outcome == LineForAnswer::Outcome::line;
    }

    // As countFrom, over held answers only. An answer grows as its end moves
    // on, so the search for its end stops at the longest answer. The ways from
    // each place are kept: a place reached again was reached by another split,
    // so its values are not needed then.
    int countHeldFrom(std::size_t answer, std::size_t at) {
        if (answer + 1 == path_.size()) {
            path_[answer] = middle_.substr(at);
            if (!held(path_[answer])) return 0;
            if (values_.empty()) values_ = path_;
            return 1;
        }
        const std::size_t key = at * path_.size() + answer;
        if (const auto kept = held_.find(key); kept != held_.end()) return kept->second;
        const std::string_view separator = pattern_.fixed[answer + 1];
        int ways = 0;
        for (std::size_t end = middle_.find(separator, at);
             end != std::string_view::npos && end - at <= kLongestAnswer;
             end = middle_.find(separator, end + 1)) {
            path_[answer] = middle_.substr(at, end - at);
            if (!held(path_[answer])) continue;
            ways += countHeldFrom(answer + 1, end + separator.size());
            if (ways >= 2) break;
        }
        ways = ways >= 2 ? 2 : ways;
        held_[key] = ways;
        return ways;
    }

    // The ways the answers from `answer` on split the middle from `at` on: the
    // last answer takes what is left; each one before it ends where its
    // separator (the fixed text after it) next stands.
    int countFrom(std::size_t answer, std::size_t at) {
        if (answer + 1 == path_.size()) {
            path_[answer] = middle_.substr(at);
            if (values_.empty()) values_ = path_;
            return 1;
        }
        const std::string_view separator = pattern_.fixed[answer + 1];
        int ways = 0;
        for (std::size_t end = middle_.find(separator, at); end != std::string_view::npos;
             end = middle_.find(separator, end + 1)) {
            path_[answer] = middle_.substr(at, end - at);
            const int rest = countFrom(answer + 1, end + separator.size());
            // What does not split from here splits from no later place either.
            if (rest == 0) break;
            ways += rest;
            if (ways >= 2) return 2;
        }
        return ways;
    }

    std::string_view line_;
    const LinePattern& pattern_;
    std::string_view middle_;
    std::vector<std::string_view> path_;
    std::vector<std::string_view> values_;
    std::unordered_map<std::size_t, int> held_;  // countHeldFrom's ways from each place
};

int splits(std::string_view line, int number, const KnownAnswers& known) {
    return Splitter(line, patternOf(number, known)).count();
}

// The first page line that holds a field.
int firstLineOf(Field field) {
    for (int number = 1; number <= kPageLines; ++number)
        for (std::size_t i = 0; i < pageLinePieceCount(number); ++i) {
            const PagePiece piece = pageLinePiece(number, i);
            if (piece.isAnswer && piece.field == field) return number;
        }
    return 1;
}

bool hasAnswers(int number) {
    for (std::size_t i = 0; i < pageLinePieceCount(number); ++i)
        if (pageLinePiece(number, i).isAnswer) return true;
    return false;
}

PageAnswersRead refusal(PageAnswersRead::Outcome outcome, int pageLine, std::string reason) {
    PageAnswersRead read;
    read.outcome = outcome;
    read.pageLine = pageLine;
    read.reason = std::move(reason);
    return read;
}

std::string lineName(int number) { return "page line " + std::to_string(number); }

PageAnswersRead foreignLine(int number) {
    if (pageLinePieceCount(number) == 0)
        return refusal(PageAnswersRead::Outcome::foreign, number,
                       lineName(number) + " is not the empty line VELMOR writes there" +
                           std::string(kNotVelmor));
    return refusal(PageAnswersRead::Outcome::foreign, number,
                   lineName(number) + " is not as VELMOR writes it (\"" + shapeOf(number) + "\")" +
                       std::string(kNotVelmor));
}

// A line with the form of page line `number` but more characters than a run
// writes there: its answers are longer than answers are.
std::optional<PageAnswersRead> tooLong(std::string_view line, int number) {
    if (line.size() <= longestLine(number)) return std::nullopt;
    return refusal(PageAnswersRead::Outcome::foreign, number,
                   lineName(number) + " is longer than VELMOR writes it (" +
                       std::to_string(longestLine(number)) + " characters at most)" +
                       std::string(kNotVelmor));
}

// Whether a line that the page holds has the form of page line `number`, with
// any answers, and no more characters than a run writes there.
std::optional<PageAnswersRead> checkShape(std::string_view line, int number) {
    if (splits(line, number, KnownAnswers{}) == 0) return foreignLine(number);
    return tooLong(line, number);
}

// Whether the start of a line, cut off before its line end, can be the start
// of page line `number`: its fixed text up to the first answer, which may hold
// anything.
bool startFits(std::string_view start, int number) {
    const LinePattern pattern = patternOf(number, KnownAnswers{});
    const std::string_view fixed = pattern.fixed.front();
    if (pattern.answers.empty()) return fixed.starts_with(start);
    return start.starts_with(fixed) || fixed.starts_with(start);
}

// What a run waits for before it writes each group of page lines after the
// first: the answers asked since the moment of the group before, as a report
// names them, and how many they are.
struct GroupWait {
    PageMoment moment;
    int answers;
    std::string_view named;
};
constexpr GroupWait kGroupWaits[] = {
    {PageMoment::afterTitle, 1, "the title"},
    {PageMoment::afterKeyword4, 4, "the four keywords"},
    {PageMoment::afterTextColor, 2, "the two colours"},
    {PageMoment::afterOtherLink, 4, "the four links"},
    {PageMoment::afterEmailAddress, 1, "the e-mail address"},
};

constexpr int fieldNumber(std::optional<Field> field) {
    return field ? static_cast<int>(*field) : -1;
}

// One row for each group after the first, in the template's order, naming as
// many answers as the fields between the two groups' moments hold: a moment
// added or moved in the template, or a field added, fails the build here.
constexpr bool groupWaitsFollowTheTemplate() {
    std::size_t wait = 0;
    for (int line = 1; line < page::kLines; ++line) {
        const PageMoment before = page::kRows[line - 1].moment;
        const PageMoment next = page::kRows[line].moment;
        if (next == before) continue;
        if (wait == std::size(kGroupWaits)) return false;
        const GroupWait& row = kGroupWaits[wait++];
        if (row.moment != next ||
            row.answers != fieldNumber(answerBefore(next)) - fieldNumber(answerBefore(before)))
            return false;
    }
    return wait == std::size(kGroupWaits);
}
static_assert(groupWaitsFollowTheTemplate(), "a row for each group's wait, as the template has it");

// After the last line of a group but the last, what the run waits for before
// it writes the next group; empty after any other line.
std::string_view waitedForAfter(int lastLine) {
    if (lastLine < 1 || lastLine >= page::kLines) return {};
    const PageMoment next = page::kRows[lastLine].moment;
    if (next == page::kRows[lastLine - 1].moment) return {};
    for (const GroupWait& row : kGroupWaits)
        if (row.moment == next) return row.named;
    return {};
}

PageAnswersRead unfinished(int completeLines, std::string_view cutLine) {
    using Outcome = PageAnswersRead::Outcome;
    if (!cutLine.empty())
        return refusal(Outcome::unfinished, completeLines + 1,
                       lineName(completeLines + 1) +
                           " is cut short before its line end: the page was not finished");
    if (completeLines == 0)
        return refusal(Outcome::unfinished, 1, "the page is empty: it has no page line 1");
    if (const std::string_view waitedFor = waitedForAfter(completeLines); !waitedFor.empty())
        return refusal(Outcome::unfinished, completeLines + 1,
                       "the page ends after " + lineName(completeLines) +
                           ": the run that wrote it ended before it was given " +
                           std::string(waitedFor) + ", so the page was not finished");
    return refusal(Outcome::unfinished, completeLines + 1,
                   "the page ends after " + lineName(completeLines) +
                       ", where no run stops writing: it was cut short, so the page was not "
                       "finished");
}

// Every answer from the lines that hold it, the lines with the fewest answers
// not yet known first: an answer that stands alone in one line is then known
// in every other line that holds it.
PageAnswersRead solveAnswers(const std::vector<std::string_view>& lines, KnownAnswers& known,
                             std::array<int, kQuestions>& knownFrom) {
    std::array<bool, kPageLines + 1> solved{};
    for (;;) {
        int next = 0;
        std::size_t fewest = 0;
        for (int number = 1; number <= kPageLines; ++number) {
            if (solved[static_cast<std::size_t>(number)] || !hasAnswers(number)) continue;
            const std::size_t unknown = patternOf(number, known).answers.size();
            if (next == 0 || unknown < fewest) {
                next = number;
                fewest = unknown;
            }
        }
        if (next == 0) return {};
        solved[static_cast<std::size_t>(next)] = true;
        const std::string_view line = lines[static_cast<std::size_t>(next - 1)];
        const LinePattern pattern = patternOf(next, known);
        Splitter splitter(line, pattern);
        int ways = splitter.count();
        if (ways == 2 && splitter.countHeld() == 1) ways = 1;
        if (ways == 1) {
            for (std::size_t i = 0; i < pattern.answers.size(); ++i) {
                known[index(pattern.answers[i])] = splitter.values()[i];
                knownFrom[index(pattern.answers[i])] = next;
            }
            continue;
        }
        if (ways == 0) {
            // The line has its form with any answers: an answer known from
            // another line is not the one this line holds.
            Field differing = Field::title;
            for (std::size_t i = 0; i < pageLinePieceCount(next); ++i) {
                const PagePiece piece = pageLinePiece(next, i);
                if (!piece.isAnswer || !known[index(piece.field)]) continue;
                KnownAnswers alone{};
                alone[index(piece.field)] = known[index(piece.field)];
                differing = piece.field;
                if (splits(line, next, alone) == 0) break;
            }
            return refusal(PageAnswersRead::Outcome::foreign, next,
                           lineName(next) + " holds another " +
                               std::string(fieldName(differing).starts_with("the ")
                                               ? fieldName(differing).substr(4)
                                               : fieldName(differing)) +
                               " than " + lineName(knownFrom[index(differing)]) +
                               ", where VELMOR writes the same" + std::string(kNotVelmor));
        }
        std::string reason =
            lineName(next) + " can be read as " + std::string(fieldName(pattern.answers.front())) +
            " to " + std::string(fieldName(pattern.answers.back())) + " in more than one way";
        // Separated by one text throughout: say how often it stands there.
        const std::string& separator = pattern.fixed[1];
        bool oneSeparator = pattern.answers.size() > 1;
        for (std::size_t i = 1; i + 1 < pattern.fixed.size(); ++i)
            oneSeparator = oneSeparator && pattern.fixed[i] == separator;
        if (oneSeparator && !separator.empty()) {
            const std::string_view middle = line.substr(
                pattern.fixed.front().size(),
                line.size() - pattern.fixed.front().size() - pattern.fixed.back().size());
            std::size_t count = 0;
            for (std::size_t at = middle.find(separator); at != std::string_view::npos;
                 at = middle.find(separator, at + separator.size()))
                ++count;
            const std::string what =
                separator == "," ? std::string("commas") : "\"" + separator + "\"";
            reason += ": " + std::to_string(count) + " " + what + " stand between them where " +
                      std::to_string(pattern.answers.size() - 1) +
                      " separate them, so where one ends and the next begins cannot be told";
        }
        return refusal(PageAnswersRead::Outcome::ambiguous, next, std::move(reason));
    }
}

}  // namespace

std::size_t longestPage() {
    std::size_t length = 0;
    for (int number = 1; number <= kPageLines; ++number)
        length += longestLine(number) + kLineEnd.size();
    return length;
}

PageAnswersRead readPageAnswers(std::string_view page) {
    // The lines that end with their line end, and what follows the last one.
    std::vector<std::string_view> lines;
    std::string_view rest = page;
    for (std::size_t end = rest.find(kLineEnd); end != std::string_view::npos;
         end = rest.find(kLineEnd)) {
        if (lines.size() == kPageLines)
            return refusal(PageAnswersRead::Outcome::foreign, kPageLines + 1,
                           "the page goes on after " + lineName(kPageLines) +
                               ", where VELMOR's page ends" + std::string(kNotVelmor));
        lines.push_back(rest.substr(0, end));
        rest.remove_prefix(end + kLineEnd.size());
        if (auto wrong = checkShape(lines.back(), static_cast<int>(lines.size()))) return *wrong;
    }
    const int complete = static_cast<int>(lines.size());
    if (!rest.empty() && complete == kPageLines)
        return refusal(PageAnswersRead::Outcome::foreign, kPageLines + 1,
                       "the page goes on after " + lineName(kPageLines) +
                           ", where VELMOR's page ends" + std::string(kNotVelmor));
    if (complete < kPageLines) {
        if (!rest.empty() && !startFits(rest, complete + 1)) return foreignLine(complete + 1);
        if (auto wrong = tooLong(rest, complete + 1)) return *wrong;
        return unfinished(complete, rest);
    }

    KnownAnswers known{};
    std::array<int, kQuestions> knownFrom{};
    PageAnswersRead solved = solveAnswers(lines, known, knownFrom);
    if (solved.outcome != PageAnswersRead::Outcome::answers) return solved;

    PageAnswersRead read;
    for (int question = 1; question <= kQuestions; ++question) {
        const Field field = fieldOfQuestion(question);
        const std::string_view answer = known[index(field)].value_or(std::string_view());
        const int pageLine = firstLineOf(field);
        if (answer.size() > kLongestAnswer)
            return refusal(PageAnswersRead::Outcome::foreign, pageLine,
                           lineName(pageLine) + " holds " + std::string(fieldName(field)) + " of " +
                               std::to_string(answer.size()) +
                               " characters, more than the 255 an answer holds" +
                               std::string(kNotVelmor));
        const LineForAnswer line = lineForAnswer(answer);
        if (line.outcome != LineForAnswer::Outcome::line)
            return refusal(PageAnswersRead::Outcome::notGiveable, pageLine,
                           lineName(pageLine) + " holds " + std::string(fieldName(field)) +
                               ", which no line of an answers file gives back: it " + line.why);
        read.answersFile += line.line;
        read.answersFile += '\n';
    }
    return read;
}

}  // namespace velmor
