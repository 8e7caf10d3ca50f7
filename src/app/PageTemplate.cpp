#include "app/PageTemplate.h"

namespace velmor {
using enum Field;  // a row names the answers as the page does

// clang-format off
constexpr std::array<PageLine, 44> kPageTemplateRows = {{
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
}};
// clang-format on

constexpr bool numberedInOrder() {
    for (std::size_t i = 0; i < kPageTemplateRows.size(); ++i)
        if (kPageTemplateRows[i].number != static_cast<int>(i + 1)) return false;
    return true;
}
static_assert(numberedInOrder(), "row n is page line n");

const std::array<PageLine, 44> kPageTemplate = kPageTemplateRows;

}  // namespace velmor
