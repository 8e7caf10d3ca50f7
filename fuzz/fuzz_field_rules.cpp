// The field rules of one text field under arbitrary lines. Properties:
//  - the answer is a part of the line and never longer than it;
//  - unquoted: accepted exactly when the line holds no comma; the answer starts
//    after the leading blanks, is followed only by spaces up to the comma or the
//    end, and neither starts with a blank nor ends with a space; given again as
//    a line, an accepted answer comes back unchanged;
//  - quoted: the answer starts right after the opening quote and holds no quote;
//    after the closing quote only blanks may follow, else the line is refused;
//  - any text without a double quote, put between quotes (with blanks around),
//    comes back whole.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "PropertyCheck.h"
#include "console/Console.h"

using velmor::applyFieldRules;
using velmor::FieldAnswer;

namespace {

bool leadingBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

bool onlyBlanks(std::string_view text) {
    for (char c : text)
        if (!leadingBlank(c)) return false;
    return true;
}

// Where the answer lies in the line; aborts when it is not a part of it.
std::size_t offsetIn(std::string_view line, std::string_view answer) {
    CHECK(answer.size() <= line.size());
    if (answer.empty())
        return answer.data() >= line.data() && answer.data() <= line.data() + line.size()
                   ? static_cast<std::size_t>(answer.data() - line.data())
                   : line.size();
    CHECK(answer.data() >= line.data());
    CHECK(answer.data() + answer.size() <= line.data() + line.size());
    return static_cast<std::size_t>(answer.data() - line.data());
}

void checkLine(std::string_view line) {
    const FieldAnswer field = applyFieldRules(line);
    const std::size_t at = offsetIn(line, field.answer);
    std::size_t first = 0;
    while (first < line.size() && leadingBlank(line[first])) ++first;

    if (first == line.size()) {
        CHECK(field.accepted && field.answer.empty());
        return;
    }
    if (line[first] == '"') {
        const std::string_view answer = field.answer;
        CHECK(answer.find('"') == std::string_view::npos);
        if (!answer.empty()) CHECK(at == first + 1);
        const std::size_t end = first + 1 + answer.size();
        if (end == line.size()) {
            CHECK(field.accepted);  // an unclosed quote runs to the end
        } else {
            CHECK(line[end] == '"');
            CHECK(field.accepted == onlyBlanks(line.substr(end + 1)));
        }
        return;
    }
    const std::string_view answer = field.answer;
    const std::size_t comma = line.find(',');
    CHECK(field.accepted == (comma == std::string_view::npos));
    CHECK(answer.find(',') == std::string_view::npos);
    // The answer starts at the first character after the blanks, unless that
    // is the comma that ends it.
    CHECK(answer.empty() == (line[first] == ','));
    if (!answer.empty()) CHECK(at == first && answer.back() != ' ');
    const std::size_t stop = comma == std::string_view::npos ? line.size() : comma;
    for (std::size_t i = at + answer.size(); i < stop; ++i) CHECK(line[i] == ' ');
    if (field.accepted) {
        const FieldAnswer again = applyFieldRules(answer);
        CHECK(again.accepted && again.answer == answer);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A line as the editor gives it holds at most 255 bytes; the rules take any.
    const std::string line(reinterpret_cast<const char*>(data), size);
    checkLine(line);
    if (size > 255) checkLine(std::string_view(line).substr(0, 255));

    std::string text;
    for (char c : line)
        if (c != '"') text += c;
    for (const std::string& quoted : {"\"" + text + "\"", "  \"" + text + "\"  ", "\t\"" + text}) {
        const FieldAnswer field = applyFieldRules(quoted);
        CHECK(field.accepted && field.answer == text);
        checkLine(quoted);
    }
    return 0;
}
