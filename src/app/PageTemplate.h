#pragma once
// The page: 44 lines, each a row of pieces that are either fixed text or one of
// the twelve answers, joined with nothing between them.
#include <cstddef>
#include <cstdint>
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

// One piece of a page line: a fixed text, or the answer to a field.
struct PagePiece {
    std::string_view text;  // empty for an answer
    Field field;
    bool isAnswer;
};

// The number of pieces of page line n (1 to 44), and piece i of it (from 0).
std::size_t pageLinePieceCount(int number);
PagePiece pageLinePiece(int number, std::size_t i);

}  // namespace velmor
