#include "answers/AnswerLines.h"

#include <array>

#include "console/Console.h"
#include "console/LineEditor.h"

namespace velmor {
namespace {

constexpr std::uint16_t kLineLimit = 255;  // the characters a line holds

// Why an answer needs double quotes: the field rules would cut it at its comma
// or drop the blanks at its ends.
std::string neededFor(std::string_view answer) {
    std::string reasons;
    auto add = [&reasons](std::string_view reason) {
        if (!reasons.empty()) reasons += " and ";
        reasons += reason;
    };
    if (answer.find(',') != std::string_view::npos) add("its comma");
    if (!answer.empty() && answer.front() == ' ') add("the blanks at its start");
    if (!answer.empty() && answer.back() == ' ') add("the blanks at its end");
    return reasons.empty() ? std::string("them") : reasons;
}

// The clause of a byte that no line carries into an answer.
std::string notCarried(std::uint8_t byte) {
    const ByteInLine meaning = byteInLine(byte);
    std::string why = "holds the byte " + hexByte(byte) + ", which ";
    switch (meaning.effect) {
    case ByteInLine::Effect::lineEnd: why += "ends a line"; break;
    case ByteInLine::Effect::typedAsOther:
        why += "a line types as " + hexByte(meaning.typedAs);
        break;
    case ByteInLine::Effect::dropped: why += "a line drops"; break;
    case ByteInLine::Effect::editingKey:
        why += "a line takes as the key " + controlKeyName(byte);
        break;
    case ByteInLine::Effect::typed: why += "a line carries"; break;
    }
    return why;
}

bool givesBack(std::string_view line, std::string_view answer) {
    const FieldAnswer field = applyFieldRules(line);
    return field.accepted && field.answer == answer && line.size() <= kLineLimit;
}

}  // namespace

ByteInLine byteInLine(std::uint8_t byte) {
    if (byte == '\r' || byte == '\n') return {ByteInLine::Effect::lineEnd, 0};
    const EditorKey key = translateInputByte(byte);
    switch (key.kind) {
    case EditorKey::Kind::character:
        return {key.value == byte ? ByteInLine::Effect::typed : ByteInLine::Effect::typedAsOther,
                key.value};
    case EditorKey::Kind::ignored: return {ByteInLine::Effect::dropped, 0};
    case EditorKey::Kind::editingCode:
    case EditorKey::Kind::functionKey:
    case EditorKey::Kind::noMeaning: break;
    }
    return {ByteInLine::Effect::editingKey, 0};
}

std::string controlKeyName(std::uint8_t byte) {
    switch (byte) {
    case 8: return "Backspace";
    case 9: return "Tab";
    case 27: return "Esc";
    default: break;
    }
    if (byte >= 32) return hexByte(byte);
    std::string name = "Ctrl+";
    name += static_cast<char>(byte + '@');
    return name;
}

LineForAnswer lineForAnswer(std::string_view answer) {
    LineForAnswer result;
    for (std::size_t i = 0; i < answer.size(); ++i) {
        const auto byte = static_cast<std::uint8_t>(answer[i]);
        if (byteInLine(byte).effect == ByteInLine::Effect::typed) continue;
        result.outcome = LineForAnswer::Outcome::byteNotCarried;
        result.at = i;
        result.why = notCarried(byte);
        return result;
    }
    const std::string length = std::to_string(answer.size());
    // As it stands, when the field rules keep it so.
    if (givesBack(answer, answer)) {
        result.line = answer;
        return result;
    }
    const FieldAnswer plain = applyFieldRules(answer);
    if (plain.accepted && plain.answer == answer) {
        result.outcome = LineForAnswer::Outcome::tooLong;
        result.why = "is " + length + " characters long, more than the 255 a line holds";
        return result;
    }
    // Else between double quotes, which keep commas and blanks but end at the
    // next double quote.
    if (answer.find('"') == std::string_view::npos) {
        std::string quoted = "\"";
        quoted += answer;
        quoted += '"';
        // A quote that is not closed runs to the end of the line.
        if (quoted.size() > kLineLimit) quoted.pop_back();
        if (givesBack(quoted, answer)) {
            result.line = std::move(quoted);
            return result;
        }
        result.outcome = LineForAnswer::Outcome::tooLong;
        result.why = "needs double quotes for " + neededFor(answer) + ", and its " + length +
                     " characters with the opening quote pass the 255 a line holds";
        return result;
    }
    if (answer.front() == '"') {
        result.outcome = LineForAnswer::Outcome::beginsWithQuote;
        result.why =
            "begins with a double quote, which a line takes as the start of a quoted "
            "answer";
        return result;
    }
    result.outcome = LineForAnswer::Outcome::quoteButNeedsQuotes;
    result.why = "holds a double quote, which ends a quoted answer, and needs double quotes for " +
                 neededFor(answer);
    return result;
}

std::string hexByte(std::uint8_t byte) {
    constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text = "0x";
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0xF];
    return text;
}

std::string shownAnswer(std::string_view answer) {
    constexpr char kDigits[] = "0123456789abcdef";
    std::string text = "\"";
    for (char c : answer) {
        const auto byte = static_cast<std::uint8_t>(c);
        if (byte == '"' || byte == '\\') {
            text += '\\';
            text += c;
        } else if (byte >= 0x20 && byte < 0x7F) {
            text += c;
        } else {
            text += "\\x";
            text += kDigits[byte >> 4];
            text += kDigits[byte & 0xF];
        }
    }
    text += '"';
    return text;
}

// A switch, not a table of names: a table of addresses is fixed up at every
// start of the program, also by the runs that never read it.
std::string_view fieldName(Field field) {
    switch (field) {
    case Field::title: return "the title";
    case Field::keyword1: return "keyword 1";
    case Field::keyword2: return "keyword 2";
    case Field::keyword3: return "keyword 3";
    case Field::keyword4: return "keyword 4";
    case Field::backgroundColor: return "the background colour";
    case Field::textColor: return "the text colour";
    case Field::newsLink: return "the NEWS link";
    case Field::gamesLink: return "the GAMES link";
    case Field::linksLink: return "the LINKS link";
    case Field::otherLink: return "the OTHER link";
    case Field::emailAddress: return "the e-mail address";
    }
    return "an answer";
}

// The fields are numbered in the order they are asked.
static_assert(static_cast<int>(Field::title) == 0 && static_cast<int>(Field::emailAddress) == 11);
Field fieldOfQuestion(int question) { return static_cast<Field>(question - 1); }

}  // namespace velmor
