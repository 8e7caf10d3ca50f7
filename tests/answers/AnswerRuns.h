#pragma once
// Whole runs with the answers from a file, on an in-memory machine, and pages
// made straight from a set of answers, for the tests of the answer modes.
#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>

#include "app/PageTemplate.h"
#include "frame/RunFrame.h"
#include "support/RunRig.h"

namespace velmor::testing {

using AnswerSet = std::array<std::string, 12>;

struct RunResult {
    RunOutcome outcome;
    std::string page;
};

// A run with standard input and output redirected: `input` is the answers file.
inline RunResult runWithAnswers(std::string_view input) {
    RunRig rig;
    rig.redirect({.input = true, .output = true});
    rig.streams.input = std::string(input);
    const RunOutcome outcome = rig.run();
    return {outcome, rig.page()};
}

// The 44 lines of the page with these answers in their places, each ended by
// CR LF, as a run that took them would write it.
inline std::string pageFrom(const AnswerSet& answers) {
    std::string page;
    for (int number = 1; number <= 44; ++number) {
        for (std::size_t i = 0; i < pageLinePieceCount(number); ++i) {
            const PagePiece piece = pageLinePiece(number, i);
            page += piece.isAnswer ? answers[static_cast<std::size_t>(piece.field)]
                                   : std::string(piece.text);
        }
        page += "\r\n";
    }
    return page;
}

// The bytes that a line of an answers file carries into an answer as they
// are: every byte but the line ends (CR, LF), the bytes that act as editing
// keys (2, 3, 5 to 14, 18, 20, 21, 27 to 31), 0 (typed as 254) and 253
// (dropped).
inline bool carriedAsItIs(std::uint8_t byte) {
    // Ctrl+A, D, O, P, Q, S and V to Z.
    constexpr std::string_view kTypedControls = "\x01\x04\x0f\x10\x11\x13\x16\x17\x18\x19\x1a";
    if (byte >= 32) return byte != 253;
    return kTypedControls.find(static_cast<char>(byte)) != std::string_view::npos;
}

// Texts made to hit the field rules' edges: commas, double quotes at the start,
// inside and at the end, blanks at the ends, empty texts and texts of up to
// `longest` characters, of the bytes that `allowed` lets through (mostly
// letters, commas, double quotes and blanks, now and then any byte).
class TextMaker {
public:
    explicit TextMaker(std::uint32_t seed) : random_(seed) {}

    int below(int limit) { return std::uniform_int_distribution<int>(0, limit - 1)(random_); }
    bool chance(int percent) { return below(100) < percent; }

    // One character: mostly letters, often a comma, a double quote or a blank,
    // sometimes any byte that `allowed` lets through.
    template <typename Allowed>
    char character(Allowed allowed) {
        static constexpr std::string_view kCommon = "abcXYZ09.,\" '";
        const bool common = !chance(15);
        for (;;) {
            const auto byte = static_cast<std::uint8_t>(
                common ? kCommon[static_cast<std::size_t>(below(kCommon.size()))] : below(256));
            if (allowed(byte)) return static_cast<char>(byte);
        }
    }

    template <typename Allowed>
    std::string text(Allowed allowed, int longest) {
        int length = 0;
        switch (below(6)) {
        case 0: length = 0; break;
        case 1: length = longest - below(4); break;  // at and near the limit
        default: length = below(12) + 1; break;
        }
        std::string text;
        for (int i = 0; i < length; ++i) text += character(allowed);
        // Double quotes and blanks where the field rules look: the ends.
        auto end = [&](char& c) {
            const char chosen = chance(50) ? '"' : ' ';
            if (chance(20) && allowed(static_cast<std::uint8_t>(chosen))) c = chosen;
        };
        if (!text.empty()) end(text.front());
        if (!text.empty()) end(text.back());
        return text;
    }

private:
    std::mt19937 random_;
};

}  // namespace velmor::testing
