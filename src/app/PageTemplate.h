#pragma once
// The page: 44 lines, each a row of pieces that are either fixed text or one of
// the twelve answers, joined with nothing between them.
#include <array>
#include <cstdint>
#include <initializer_list>
#include <string_view>

namespace velmor {

enum class Field : std::uint8_t {
    title,
    keyword1,
    keyword2,
    keyword3,
    keyword4,
    backgroundColor,
    textColor,
    newsLink,
    gamesLink,
    linksLink,
    otherLink,
    emailAddress,
};

struct Piece {
    constexpr Piece(const char* fixedText)
        : text(fixedText), isAnswer(false) {}  // NOLINT: a row reads as the page does
    constexpr Piece(Field answerField) : field(answerField), isAnswer(true) {}  // NOLINT
    std::string_view text;
    Field field = Field::title;
    bool isAnswer;
};

struct PageLine {
    static constexpr std::size_t kMaxPieces = 10;
    constexpr PageLine(int lineNumber, std::initializer_list<Piece> linePieces)
        : number(lineNumber), count(linePieces.size()) {
        std::size_t i = 0;
        for (const Piece& piece : linePieces) pieces[i++] = piece;
    }
    int number;
    std::size_t count;
    std::array<Piece, kMaxPieces> pieces{Piece(""), Piece(""), Piece(""), Piece(""), Piece(""),
                                         Piece(""), Piece(""), Piece(""), Piece(""), Piece("")};
};

// The 44 lines, in order; kPageTemplate[n - 1] is line n.
extern const std::array<PageLine, 44> kPageTemplate;

}  // namespace velmor
