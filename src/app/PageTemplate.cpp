#include "app/PageTemplate.h"

#include <array>
#include <initializer_list>

namespace velmor {
namespace {

// The template as it is written: a row for each line, its number and its
// pieces, fixed texts and answers, in order.
struct Piece {
    constexpr Piece() : isAnswer(false) {}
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
    std::array<Piece, kMaxPieces> pieces{};
};

using enum Field;  // a row names the answers as the page does

// clang-format off
constexpr PageLine kRows[] = {
    {1,  {"<HTML>"}},
    {2,  {"<HEAD>"}},
    {3,  {"<TITLE>", title, "</TITLE>"}},
    {4,  {"<META NAME ='KEYWORDS'", "CONTENT ='", keyword1, ",", keyword2, ",", keyword3, ",", keyword4, "' >"}},
    {5,  {"</HEAD>"}},
    {6,  {}},
    {7,  {"<BODY BGCOLOR =", backgroundColor, " TEXT =", textColor, " >"}},
    {8,  {"<CENTER>"}},
    {9,  {"<H1>", title, "</H1><br>"}},
    {10, {}},
    {11, {"<TABLE border = 5 cellspacing = 5 cellpadding = 5 bgcolor = white>"}},
    {12, {"<tr>"}},
    {13, {}},
    {14, {"<td>"}},
    {15, {"<A HREF ='http://", newsLink, "' >NEWS</A>"}},
    {16, {"</td>"}},
    {17, {"<td>"}},
    {18, {"<A HREF ='http://", gamesLink, "' >GAMES</A>"}},
    {19, {"</td>"}},
    {20, {}},
    {21, {"</tr>"}},
    {22, {}},
    {23, {"<tr>"}},
    {24, {}},
    {25, {"<td>"}},
    {26, {"<A HREF ='http://", linksLink, "' >LINKS</A>"}},
    {27, {"</td>"}},
    {28, {"<td>"}},
    {29, {"<A HREF ='http://", otherLink, "' >OTHER</A>"}},
    {30, {"</td>"}},
    {31, {}},
    {32, {"</tr>"}},
    {33, {}},
    {34, {"</table><br>"}},
    {35, {}},
    {36, {"</FONT>"}},
    {37, {"<FONT COLOR = ", textColor, " >"}},
    {38, {"<A HREF ='mailto:", emailAddress, "' >", "<FONT COLOR = ", textColor, " >", " EMAIL ME</A><br>"}},
    {39, {"</FONT>"}},
    {40, {}},
    {41, {"</CENTER>"}},
    {42, {"This page was made with VELMOR"}},
    {43, {"</BODY>"}},
    {44, {"</HTML>"}},
};
// clang-format on

constexpr std::size_t kLines = std::size(kRows);
static_assert(kLines == 44, "the page has 44 lines");

constexpr bool numberedInOrder() {
    for (std::size_t i = 0; i < kLines; ++i)
        if (kRows[i].number != static_cast<int>(i + 1)) return false;
    return true;
}
static_assert(numberedInOrder(), "row n is page line n");

constexpr std::size_t countPieces() {
    std::size_t count = 0;
    for (const PageLine& row : kRows) count += row.count;
    return count;
}
constexpr std::size_t countTextBytes() {
    std::size_t bytes = 0;
    for (const PageLine& row : kRows)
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
    for (std::size_t line = 0; line < kLines; ++line) {
        packed.lineStart[line] = static_cast<std::uint16_t>(piece);
        for (std::size_t i = 0; i < kRows[line].count; ++i) {
            const Piece& written = kRows[line].pieces[i];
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
    return PagePiece{std::string_view(kPacked.text.data() + piece.start, piece.length), piece.field,
                     piece.isAnswer};
}

}  // namespace velmor
