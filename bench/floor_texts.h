/* The texts of the floors (bench/floor_libc.c, bench/floor_readline.c): the
 * page and velmor's transcript of a redirected run, as velmor writes them. */
#ifndef VELMOR_BENCH_FLOOR_TEXTS_H
#define VELMOR_BENCH_FLOOR_TEXTS_H

enum { kAnswers = 12 };

/* The templates, as arrays: the bytes of the page and of the transcript, with an answer's
 * mark (128 + its number) where that answer goes; in the transcript the mark
 * also stands for the answer's bells, which come before it. The fixed text is
 * ASCII, so no mark occurs in it. */
#define TITLE "\200"
#define KEYWORD1 "\201"
#define KEYWORD2 "\202"
#define KEYWORD3 "\203"
#define KEYWORD4 "\204"
#define BACKGROUND "\205"
#define TEXT "\206"
#define NEWS "\207"
#define GAMES "\210"
#define LINKS "\211"
#define OTHER "\212"
#define EMAIL "\213"
#define END "\r\n"

/* Each line on a line of its own. */
/* clang-format off */
static const char kPage[] =
    "<HTML>" END
    "<HEAD>" END
    "<TITLE>" TITLE "</TITLE>" END
    "<META NAME ='KEYWORDS'CONTENT ='" KEYWORD1 "," KEYWORD2 "," KEYWORD3 "," KEYWORD4 "' >" END
    "</HEAD>" END
    END
    "<BODY BGCOLOR =" BACKGROUND " TEXT =" TEXT " >" END
    "<CENTER>" END
    "<H1>" TITLE "</H1><br>" END
    END
    "<TABLE border = 5 cellspacing = 5 cellpadding = 5 bgcolor = white>" END
    "<tr>" END
    END
    "<td>" END
    "<A HREF ='http://" NEWS "' >NEWS</A>" END
    "</td>" END
    "<td>" END
    "<A HREF ='http://" GAMES "' >GAMES</A>" END
    "</td>" END
    END
    "</tr>" END
    END
    "<tr>" END
    END
    "<td>" END
    "<A HREF ='http://" LINKS "' >LINKS</A>" END
    "</td>" END
    "<td>" END
    "<A HREF ='http://" OTHER "' >OTHER</A>" END
    "</td>" END
    END
    "</tr>" END
    END
    "</table><br>" END
    END
    "</FONT>" END
    "<FONT COLOR = " TEXT " >" END
    "<A HREF ='mailto:" EMAIL "' ><FONT COLOR = " TEXT " > EMAIL ME</A><br>" END
    "</FONT>" END
    END
    "</CENTER>" END
    "This page was made with VELMOR" END
    "</BODY>" END
    "</HTML>" END;

/* The transcript, cut where each answer is read: piece i ends with the question
 * that answer i answers. */
static const char* const kTranscript[kAnswers + 1] = {
    END
    "Please input a Title for your Page? ",
    END END
    "Please input 4 keywords for search engines that describe your page" END
    END
    "Keyword 1? ",
    END "Keyword 2? ",
    END "Keyword 3? ",
    END "keyword 4? ",
    END END
    "Lets set a background color and text color for your page" END
    "Just call it by its simple name...IE..white...blue..." END
    END
    "Background color?? ",
    END "Text color?? ",
    END END
    "Now were going to enter web site links for your table" END
    "You can enter these in this format: www.XYZ.com/XYZ.html" END
    "Subsitute the real path to your page for XYZ..." END
    END
    "Input the link to your NEWS page? ",
    END "Input the link to your GAMES page? ",
    END "Input the link to your LINKS page? ",
    END "Input the link to a page for OTHER? ",
    END END
    "Now lets post your email address on your webpage" END
    "So that others might contact your regarding your page" END
    "You enter this is this format: yourname@XYZ.com" END
    END
    "Email address? ? ",
    END,
};
/* clang-format on */

#endif
