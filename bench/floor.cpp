// The floor: the least a C++ program does for the same page. It reads twelve
// answer lines from standard input (LF or CR LF ends) and writes the 44-line
// page to wtools/index.htm in one go: no questions, no screen, no line editor,
// no field rules. Built with the same compiler and flags as velmor.
#include <array>
#include <fstream>
#include <initializer_list>
#include <iostream>
#include <string>
#include <string_view>

int main() {
    std::array<std::string, 12> answers;
    for (std::string& line : answers) {
        if (!std::getline(std::cin, line)) return 62;
        if (!line.empty() && line.back() == '\r') line.pop_back();
    }
    const auto& [title, keyword1, keyword2, keyword3, keyword4, background, text, news, games,
                 links, other, email] = answers;

    std::string page;
    page.reserve(1024);
    auto line = [&page](std::initializer_list<std::string_view> pieces) {
        for (std::string_view piece : pieces) page += piece;
        page += "\r\n";
    };
    line({"<HTML>"});
    line({"<HEAD>"});
    line({"<TITLE>", title, "</TITLE>"});
    line({"<META NAME ='KEYWORDS'CONTENT ='", keyword1, ",", keyword2, ",", keyword3, ",", keyword4,
          "' >"});
    line({"</HEAD>"});
    line({});
    line({"<BODY BGCOLOR =", background, " TEXT =", text, " >"});
    line({"<CENTER>"});
    line({"<H1>", title, "</H1><br>"});
    line({});
    line({"<TABLE border = 5 cellspacing = 5 cellpadding = 5 bgcolor = white>"});
    line({"<tr>"});
    line({});
    line({"<td>"});
    line({"<A HREF ='http://", news, "' >NEWS</A>"});
    line({"</td>"});
    line({"<td>"});
    line({"<A HREF ='http://", games, "' >GAMES</A>"});
    line({"</td>"});
    line({});
    line({"</tr>"});
    line({});
    line({"<tr>"});
    line({});
    line({"<td>"});
    line({"<A HREF ='http://", links, "' >LINKS</A>"});
    line({"</td>"});
    line({"<td>"});
    line({"<A HREF ='http://", other, "' >OTHER</A>"});
    line({"</td>"});
    line({});
    line({"</tr>"});
    line({});
    line({"</table><br>"});
    line({});
    line({"</FONT>"});
    line({"<FONT COLOR = ", text, " >"});
    line({"<A HREF ='mailto:", email, "' ><FONT COLOR = ", text, " > EMAIL ME</A><br>"});
    line({"</FONT>"});
    line({});
    line({"</CENTER>"});
    line({"This page was made with VELMOR"});
    line({"</BODY>"});
    line({"</HTML>"});

    std::ofstream out("wtools/index.htm", std::ios::binary | std::ios::trunc);
    out.write(page.data(), static_cast<std::streamsize>(page.size()));
    out.close();
    return out ? 0 : 1;
}
