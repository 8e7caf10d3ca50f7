#pragma once
// The page: 44 lines, each a row of pieces that are either fixed text or one of
// the twelve answers, joined with nothing between them. Each row also names
// the moment the dialogue writes it: the rows of one moment are one group,
// printed as soon as the answers they need are in.
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>

namespace velmor {

// The answers, in the order the dialogue asks for them.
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

// When the dialogue writes a page line: right after the page file is opened,
// or right after the question whose answer completes what the line needs. The
// moments come in this order.
enum class PageMoment : std::uint8_t {
    afterOpening,
    afterTitle,
    afterKeyword4,
    afterTextColor,
    afterOtherLink,
    afterEmailAddress,
};

// The answer whose question a moment follows; none for the opening.
constexpr std::optional<Field> answerBefore(PageMoment moment) {
    switch (moment) {
    case PageMoment::afterOpening: return std::nullopt;
    case PageMoment::afterTitle: return Field::title;
    case PageMoment::afterKeyword4: return Field::keyword4;
    case PageMoment::afterTextColor: return Field::textColor;
    case PageMoment::afterOtherLink: return Field::otherLink;
    case PageMoment::afterEmailAddress: return Field::emailAddress;
    }
    return std::nullopt;
}

// One piece of a page line: a fixed text, or the answer to a field. A row of
// the template names each as it stands in the page: "<HTML>", title.
struct PagePiece {
    constexpr PagePiece() = default;
    constexpr PagePiece(const char* fixedText) : text(fixedText) {}
    constexpr PagePiece(Field answerField) : field(answerField), isAnswer(true) {}
    // A piece as the program keeps it, named by its kind.
    static constexpr PagePiece fixed(std::string_view fixedText) {
        PagePiece piece;
        piece.text = fixedText;
        return piece;
    }
    static constexpr PagePiece answer(Field answerField) { return PagePiece(answerField); }
    std::string_view text;  // empty for an answer
    Field field = Field::title;
    bool isAnswer = false;
};

// A row of the template: the line's number, the moment it is written, and its
// pieces in order.
struct PageRow {
    static constexpr std::size_t kMaxPieces = 10;
    constexpr PageRow(int lineNumber, PageMoment writtenAt,
                      std::initializer_list<PagePiece> linePieces)
        : number(lineNumber), moment(writtenAt), count(linePieces.size()) {
        std::size_t i = 0;
        for (const PagePiece& piece : linePieces) pieces[i++] = piece;
    }
    int number;
    PageMoment moment;
    std::size_t count;
    std::array<PagePiece, kMaxPieces> pieces{};
};

namespace page {

using enum Field;       // a row names the answers as the page does
using enum PageMoment;  // and its moment as the dialogue reaches it

// The template as it is written: row n is page line n.
// clang-format off
inline constexpr PageRow kRows[] = {
    {1,  afterOpening,      {"<HTML>"}},
    {2,  afterOpening,      {"<HEAD>"}},
    {3,  afterTitle,        {"<TITLE>", title, "</TITLE>"}},
    {4,  afterKeyword4,     {"<META NAME ='KEYWORDS'", "CONTENT ='", keyword1, ",", keyword2, ",", keyword3, ",", keyword4, "' >"}},
    {5,  afterKeyword4,     {"</HEAD>"}},
    {6,  afterTextColor,    {}},
    {7,  afterTextColor,    {"<BODY BGCOLOR =", backgroundColor, " TEXT =", textColor, " >"}},
    {8,  afterTextColor,    {"<CENTER>"}},
    {9,  afterTextColor,    {"<H1>", title, "</H1><br>"}},
    {10, afterTextColor,    {}},
    {11, afterTextColor,    {"<TABLE border = 5 cellspacing = 5 cellpadding = 5 bgcolor = white>"}},
    {12, afterTextColor,    {"<tr>"}},
    {13, afterTextColor,    {}},
    {14, afterOtherLink,    {"<td>"}},
    {15, afterOtherLink,    {"<A HREF ='http://", newsLink, "' >NEWS</A>"}},
    {16, afterOtherLink,    {"</td>"}},
    {17, afterOtherLink,    {"<td>"}},
    {18, afterOtherLink,    {"<A HREF ='http://", gamesLink, "' >GAMES</A>"}},
    {19, afterOtherLink,    {"</td>"}},
    {20, afterOtherLink,    {}},
    {21, afterOtherLink,    {"</tr>"}},
    {22, afterOtherLink,    {}},
    {23, afterOtherLink,    {"<tr>"}},
    {24, afterOtherLink,    {}},
    {25, afterOtherLink,    {"<td>"}},
    {26, afterOtherLink,    {"<A HREF ='http://", linksLink, "' >LINKS</A>"}},
    {27, afterOtherLink,    {"</td>"}},
    {28, afterOtherLink,    {"<td>"}},
    {29, afterOtherLink,    {"<A HREF ='http://", otherLink, "' >OTHER</A>"}},
    {30, afterOtherLink,    {"</td>"}},
    {31, afterOtherLink,    {}},
    {32, afterOtherLink,    {"</tr>"}},
    {33, afterOtherLink,    {}},
    {34, afterOtherLink,    {"</table><br>"}},
    {35, afterOtherLink,    {}},
    {36, afterOtherLink,    {"</FONT>"}},
    {37, afterEmailAddress, {"<FONT COLOR = ", textColor, " >"}},
    {38, afterEmailAddress, {"<A HREF ='mailto:", emailAddress, "' >", "<FONT COLOR = ", textColor, " >", " EMAIL ME</A><br>"}},
    {39, afterEmailAddress, {"</FONT>"}},
    {40, afterEmailAddress, {}},
    {41, afterEmailAddress, {"</CENTER>"}},
    {42, afterEmailAddress, {"This page was made with VELMOR"}},
    {43, afterEmailAddress, {"</BODY>"}},
    {44, afterEmailAddress, {"</HTML>"}},
};
// clang-format on

inline constexpr int kLines = static_cast<int>(std::size(kRows));

// The page lines written at a moment, from `first` to `last`: the rows of one
// moment stand together.
struct LineRange {
    int first = 0;
    int last = -1;
};
constexpr LineRange linesAt(PageMoment moment) {
    LineRange range;
    for (const PageRow& row : kRows) {
        if (row.moment != moment) continue;
        if (range.first == 0) range.first = row.number;
        range.last = row.number;
    }
    return range;
}

}  // namespace page

// The number of pieces of page line n (1 to 44), and piece i of it (from 0), as
// the program keeps them.
std::size_t pageLinePieceCount(int number);
PagePiece pageLinePiece(int number, std::size_t i);

}  // namespace velmor
