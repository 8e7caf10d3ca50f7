#include "app/PageTemplate.h"

#include <array>

namespace velmor {
namespace {

using page::kLines;
using page::kRows;

static_assert(kLines == 44, "the page has 44 lines");

constexpr bool numberedInOrder() {
    for (int i = 0; i < kLines; ++i)
        if (kRows[i].number != i + 1) return false;
    return true;
}
static_assert(numberedInOrder(), "row n is page line n");

// The groups follow the dialogue: the moments never go back, so the rows of one
// moment stand together, and every moment has its rows.
constexpr bool groupsInOrder() {
    for (int i = 1; i < kLines; ++i)
        if (kRows[i].moment < kRows[i - 1].moment) return false;
    for (PageMoment moment :
         {PageMoment::afterOpening, PageMoment::afterTitle, PageMoment::afterKeyword4,
          PageMoment::afterTextColor, PageMoment::afterOtherLink, PageMoment::afterEmailAddress})
        if (page::linesAt(moment).first == 0) return false;
    return true;
}
static_assert(groupsInOrder(), "a moment's rows stand together, in the dialogue's order");

// A line is written only once every answer it holds is in: the questions come
// in the order of the fields, and a moment follows its field's question.
constexpr bool answersInBeforeTheirLines() {
    for (const PageRow& row : kRows) {
        const std::optional<Field> lastIn = answerBefore(row.moment);
        for (std::size_t i = 0; i < row.count; ++i)
            if (row.pieces[i].isAnswer && (!lastIn || row.pieces[i].field > *lastIn)) return false;
    }
    return true;
}
static_assert(answersInBeforeTheirLines(), "a line waits for the answers it holds");

constexpr std::size_t countPieces() {
    std::size_t count = 0;
    for (const PageRow& row : kRows) count += row.count;
    return count;
}
constexpr std::size_t countTextBytes() {
    std::size_t bytes = 0;
    for (const PageRow& row : kRows)
        for (std::size_t i = 0; i < row.count; ++i) bytes += row.pieces[i].text.size();
    return bytes;
}

// The rows as the program keeps them: every fixed text in one block of
// characters, and pieces that name their text by its place in that block, so
// that the table holds no addresses. Each address in a table of a
// position-independent program is fixed up at every start, and the page of
// the table that holds it is copied to do so.
struct PackedPiece {
    std::uint16_t start;  // of its text in the block
    std::uint16_t length;
    Field field;
    bool isAnswer;
};

struct PackedTemplate {
    // Line n's pieces run from pieces[lineStart[n - 1]] up to, not including,
    // pieces[lineStart[n]].
    std::array<std::uint16_t, kLines + 1> lineStart{};
    std::array<PackedPiece, countPieces()> pieces{};
    std::array<char, countTextBytes()> text{};
};

constexpr PackedTemplate pack() {
    PackedTemplate packed;
    std::size_t piece = 0;
    std::size_t at = 0;
    for (std::size_t line = 0; line < std::size(kRows); ++line) {
        packed.lineStart[line] = static_cast<std::uint16_t>(piece);
        for (std::size_t i = 0; i < kRows[line].count; ++i) {
            const PagePiece& written = kRows[line].pieces[i];
            packed.pieces[piece++] = PackedPiece{static_cast<std::uint16_t>(at),
                                                 static_cast<std::uint16_t>(written.text.size()),
                                                 written.field, written.isAnswer};
            for (char c : written.text) packed.text[at++] = c;
        }
    }
    packed.lineStart[kLines] = static_cast<std::uint16_t>(piece);
    return packed;
}

constexpr PackedTemplate kPacked = pack();

}  // namespace

std::size_t pageLinePieceCount(int number) {
    const auto line = static_cast<std::size_t>(number - 1);
    return kPacked.lineStart[line + 1] - kPacked.lineStart[line];
}

PagePiece pageLinePiece(int number, std::size_t i) {
    const PackedPiece& piece =
        kPacked.pieces[kPacked.lineStart[static_cast<std::size_t>(number - 1)] + i];
    if (piece.isAnswer) return PagePiece::answer(piece.field);
    return PagePiece::fixed(std::string_view(kPacked.text.data() + piece.start, piece.length));
}

}  // namespace velmor
