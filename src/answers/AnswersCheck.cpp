#include "answers/AnswersCheck.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "answers/AnswerLines.h"
#include "console/Console.h"
#include "console/LineEditor.h"
#include "platform/Cp437.h"
#include "platform/Machine.h"
#include "platform/NoDisk.h"
#include "runend/Messages.h"
#include "runend/RunEnd.h"
#include "text/Text.h"

namespace velmor {
namespace {

// The report's words count the questions: "of 12", "the twelfth answer".
static_assert(kQuestions == 12, "the report's words name twelve questions");

// The machine the check runs the line editor on. Standard input is the
// answers file's bytes; standard output keeps only the bells the editor sounds
// into it; the display keeps no cells; there is no keyboard, no disk and no
// signal. Nothing of it reaches the host.
class InputBytes final : public StandardStreams {
public:
    explicit InputBytes(std::string_view bytes) : bytes_(bytes) {}

    bool inputIsConsole() const override { return false; }
    bool outputIsConsole() const override { return false; }
    int readInputByte() override {
        if (at_ >= bytes_.size()) return kEndOfInput;
        return static_cast<std::uint8_t>(bytes_[at_++]);
    }
    // The whole rest is read ahead, as a run's block of input is.
    std::span<const std::uint8_t> bufferedInput() const override {
        return {reinterpret_cast<const std::uint8_t*>(bytes_.data()) + at_, bytes_.size() - at_};
    }
    void takeInput(std::size_t count) override { at_ += std::min(count, bytes_.size() - at_); }
    void writeOutput(std::string_view bytes) override {
        bells_ += static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\a'));
    }
    void flushOutput() override {}
    void handBackUnreadInput(LastLineEnd) override {}

    // The offset of the next byte to read.
    std::size_t position() const { return at_; }
    std::size_t bells() const { return bells_; }

private:
    std::string_view bytes_;
    std::size_t at_ = 0;
    std::size_t bells_ = 0;
};

class NoKeyboard final : public Keyboard {
public:
    bool keyWaiting() override { return false; }
    PcKey readKey() override { return kCtrlBreak; }
    void discardTypedAhead() override {}
};

class QuietSystem final : public System {
public:
    SystemVersion version() override { return {7, 10}; }
    std::uint32_t dataAreaSize() override { return 0; }
    std::uint16_t codeSegment() override { return 0; }
    void pause() override {}
    int interruptingSignal() override { return 0; }
    // A word that no signal sets: the editor takes runs of typed characters
    // at once, as in a run.
    const volatile int* interruptionWord() override { return &noSignal_; }

private:
    volatile int noSignal_ = 0;
};

// A console whose standard input and output are both redirected, as in a run
// with the answers from a file and the transcript into another: nothing is
// echoed.
struct EditorRig {
    explicit EditorRig(std::string_view input) : streams(input) {
        console.recordDisplayState();
        console.setRedirection({.input = true, .output = true});
    }
    Display display{25, 80, CellMemory::none};
    NoKeyboard keyboard;
    InputBytes streams;
    NoDisk disk;
    QuietSystem system;
    Machine machine{display, keyboard, streams, disk, system};
    TextStore store{0};
    Console console{machine, store};
};

// Whether the editor sounds the bell for a byte on its own: the editing codes
// that have no function do. Asked of the editor itself, once for each byte.
bool bellsAlone(std::uint8_t byte) {
    static const std::array<bool, 256> kBells = [] {
        std::array<bool, 256> bells{};
        for (int value = 0; value < 256; ++value) {
            const auto b = static_cast<std::uint8_t>(value);
            // Ctrl+C ends the run instead.
            if (byteInLine(b).effect != ByteInLine::Effect::editingKey || b == 3) continue;
            const char line[] = {static_cast<char>(b), '\r'};
            EditorRig rig(std::string_view(line, sizeof line));
            editLine(rig.console);
            bells[b] = rig.streams.bells() > 0;
        }
        return bells;
    }();
    return kBells[byte];
}

// A line of the file: its bytes without the line end, where its line end (a
// CR, an LF, or a CR with an LF after it) stands, and where the next line
// begins.
struct InputLine {
    std::size_t start = 0;
    std::size_t end = 0;
    bool ended = false;  // false: the file ends inside this line
    std::size_t next = 0;
};

std::vector<InputLine> splitLines(std::string_view input) {
    std::vector<InputLine> lines;
    std::size_t start = 0;
    while (start < input.size()) {
        InputLine line;
        line.start = start;
        const std::size_t end = input.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            line.end = input.size();
            line.next = input.size();
        } else {
            line.end = end;
            line.ended = true;
            line.next = end + 1;
            if (input[end] == '\r' && end + 1 < input.size() && input[end + 1] == '\n') ++line.next;
        }
        lines.push_back(line);
        start = line.next;
    }
    return lines;
}

std::string question(int number) {
    return "question " + std::to_string(number) + ", " +
           std::string(fieldName(fieldOfQuestion(number)));
}

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// At most this many bytes of a kind are listed in one note.
constexpr std::size_t kListedBytes = 8;

struct ByteAt {
    std::uint8_t byte;
    std::size_t column;
};

std::string listed(const std::vector<ByteAt>& bytes, bool withKeys) {
    std::string text;
    for (std::size_t i = 0; i < bytes.size() && i < kListedBytes; ++i) {
        if (i > 0) text += ", ";
        text += hexByte(bytes[i].byte);
        if (withKeys) text += " (" + controlKeyName(bytes[i].byte) + ")";
        text += " at column " + std::to_string(bytes[i].column);
    }
    if (bytes.size() > kListedBytes)
        text += " and " + std::to_string(bytes.size() - kListedBytes) + " more";
    return text;
}

std::string glyphs(const std::vector<ByteAt>& bytes) {
    std::string text;
    for (std::size_t i = 0; i < bytes.size() && i < kListedBytes; ++i)
        appendUtf8(text, cp437ToUnicode(bytes[i].byte));
    return text;
}

class Checker {
public:
    explicit Checker(std::string_view input)
        : input_(input), lines_(splitLines(input)), rig_(input) {}

    AnswersChecked run();

private:
    void say(std::string text) {
        report_ += text;
        report_ += '\n';
    }
    void problem(std::string text) {
        ++problems_;
        say(std::move(text));
    }
    std::string lineName(std::size_t index) const { return "line " + std::to_string(index + 1); }
    // The line whose line end the editor has just read.
    std::size_t lineTaken();
    // What the bytes of a line do besides being typed as themselves.
    void noteBytes(std::size_t index);
    void takeLines();

    std::string_view input_;
    std::vector<InputLine> lines_;
    EditorRig rig_;
    std::string report_;
    int problems_ = 0;
    int answered_ = 0;
    std::vector<std::string> answers_;
    AnswersChecked::RunEnd runEnd_ = AnswersChecked::RunEnd::wholePage;
    std::size_t nextLine_ = 0;  // the first line the editor has not taken
    std::string ending_;        // how the run ends when it does not finish the page
};

std::size_t Checker::lineTaken() {
    // The editor ends a line when it reads its CR or LF, and reads nothing
    // after it.
    const std::size_t lineEnd = rig_.streams.position() - 1;
    std::size_t index = nextLine_;
    while (index + 1 < lines_.size() && lines_[index].end < lineEnd) ++index;
    nextLine_ = index + 1;
    return index;
}

void Checker::noteBytes(std::size_t index) {
    const InputLine& line = lines_[index];
    std::vector<ByteAt> outsideAscii, typedAsOther, dropped, keys;
    for (std::size_t at = line.start; at < line.end; ++at) {
        const auto byte = static_cast<std::uint8_t>(input_[at]);
        const ByteAt where{byte, at - line.start + 1};
        switch (byteInLine(byte).effect) {
        case ByteInLine::Effect::typed:
            if (byte >= 0x80) outsideAscii.push_back(where);
            break;
        case ByteInLine::Effect::typedAsOther: typedAsOther.push_back(where); break;
        case ByteInLine::Effect::dropped: dropped.push_back(where); break;
        case ByteInLine::Effect::editingKey: keys.push_back(where); break;
        case ByteInLine::Effect::lineEnd: break;
        }
    }
    const std::string name = lineName(index);
    if (!outsideAscii.empty())
        say(name + ": note: bytes outside ASCII: " + listed(outsideAscii, false) +
            "; the page holds them as they are, which in code page 437, the character set "
            "VELMOR shows, reads " +
            quoted(glyphs(outsideAscii)) +
            ", and it names no character set, so a browser may show other letters: an HTML "
            "entity such as &eacute; shows the same everywhere");
    if (!typedAsOther.empty()) {
        // Only 0 is typed as another character, 254.
        const std::uint8_t typedAs = byteInLine(typedAsOther.front().byte).typedAs;
        say(name + ": note: " + listed(typedAsOther, false) +
            (typedAsOther.size() == 1 ? " is" : " are") + " typed as " + hexByte(typedAs) +
            ", which reads " + quoted(glyphs({{typedAs, 0}})) + " in code page 437");
    }
    if (!dropped.empty())
        say(name + ": note: " + listed(dropped, false) + (dropped.size() == 1 ? " is" : " are") +
            " dropped: a line does not carry " + hexByte(dropped.front().byte) + " into an answer");
    if (!keys.empty())
        say(name + ": note: bytes that act as editing keys: " + listed(keys, true) +
            "; the answer is the line as they edit it");
}

void Checker::takeLines() {
    while (answered_ < kQuestions) {
        const int asked = answered_ + 1;
        const std::size_t bellsBefore = rig_.streams.bells();
        const std::string line = editLine(rig_.console);
        const std::size_t index = lineTaken();
        noteBytes(index);

        // The bells of a line full up to the 255 characters it holds: those
        // that the line's editing codes without a function do not account for.
        std::size_t codeBells = 0;
        for (std::size_t at = lines_[index].start; at < lines_[index].end; ++at)
            if (bellsAlone(static_cast<std::uint8_t>(input_[at]))) ++codeBells;
        if (rig_.streams.bells() - bellsBefore > codeBells)
            problem(lineName(index) +
                    ": more than the 255 characters a line holds (a Tab counts as the blanks "
                    "it makes): the run keeps " +
                    std::to_string(line.size()) +
                    " of them, as the answer below shows (characters go into the line 16 at a "
                    "time, and 16 that would pass 255 are dropped together, with a beep)");

        const FieldAnswer field = applyFieldRules(line);
        if (!field.accepted) {
            const std::size_t first = line.find_first_not_of(" \t\n");
            const bool quotedAnswer = first != std::string::npos && line[first] == '"';
            problem(lineName(index) + ": refused with " +
                    quoted(message::text<message::redoFromStart>()) +
                    (quotedAnswer ? " (text after the closing double quote)"
                                  : " (a comma outside double quotes)") +
                    ": " + question(asked) +
                    ", is asked again, so every later answer moves one question up");
            continue;
        }
        say(lineName(index) + ": " + question(asked) + ": " + shownAnswer(field.answer));
        answers_.emplace_back(field.answer);
        ++answered_;
    }
}

AnswersChecked Checker::run() {
    try {
        takeLines();
    } catch (const RunEnding& ending) {
        const std::string asked = question(answered_ + 1);
        if (ending.kind == RunEnding::Kind::interrupted) {
            // The editor reads nothing after the byte that ends the run.
            const std::size_t at = rig_.streams.position() - 1;
            std::size_t index = nextLine_;
            while (index + 1 < lines_.size() && lines_[index].next <= at) ++index;
            problem(lineName(index) + ": " + hexByte(static_cast<std::uint8_t>(input_[at])) +
                    " at column " + std::to_string(at - lines_[index].start + 1) +
                    " acts as Ctrl+C: it ends the run with " +
                    quoted(message::text<message::breakNotice>()) + " (status 130) at " + asked);
            ending_ = quoted(message::text<message::breakNotice>()) + " (status 130)";
            runEnd_ = AnswersChecked::RunEnd::interrupted;
        } else {
            const std::string pastEnd = quoted(errorMessage(error::inputPastEndOfFile)) + " (" +
                                        std::to_string(error::inputPastEndOfFile) + ")";
            if (!lines_.empty() && !lines_.back().ended && nextLine_ < lines_.size()) {
                noteBytes(lines_.size() - 1);
                problem(lineName(lines_.size() - 1) +
                        ": no line end: the input ends inside this line, so the run ends with " +
                        pastEnd + " at " + asked + "; end the line with a line end");
            } else if (lines_.empty()) {
                problem("the input is empty: the run ends with " + pastEnd + " at " + asked);
            } else {
                problem("after " + lineName(lines_.size() - 1) + ": the input ends with " +
                        std::to_string(answered_) + (answered_ == 1 ? " answer" : " answers") +
                        " of 12: the run ends with " + pastEnd + " at " + asked);
            }
            ending_ = pastEnd;
            runEnd_ = AnswersChecked::RunEnd::pastEnd;
        }
    }

    if (ending_.empty() && nextLine_ < lines_.size()) {
        const std::size_t first = nextLine_;
        const std::size_t last = lines_.size() - 1;
        problem(first == last
                    ? lineName(first) +
                          ": left over after the twelfth answer: a run does not read it"
                    : "lines " + std::to_string(first + 1) +
                          (last == first + 1 ? " and " : " to ") + std::to_string(last + 1) +
                          ": left over after the twelfth answer: a run does not read them");
    }

    AnswersChecked checked;
    checked.runEnd = runEnd_;
    checked.answers = std::move(answers_);
    checked.passed = problems_ == 0;
    if (!ending_.empty()) {
        say("a run does not finish the page: it ends with " + ending_);
    } else if (problems_ == 0) {
        say("a run makes the whole page from these 12 lines, one answer a line");
    } else {
        say("a run makes the whole page, but not one answer a line as the file stands: " +
            std::to_string(problems_) + (problems_ == 1 ? " problem" : " problems") + " above");
    }
    checked.report = std::move(report_);
    return checked;
}

}  // namespace

AnswersChecked checkAnswers(std::string_view input) { return Checker(input).run(); }

}  // namespace velmor
