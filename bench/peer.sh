#!/bin/sh
# The peer: the same twelve questions as a POSIX shell script. Each question is
# written to standard output, its answer read with `read` and echoed after it,
# as velmor's transcript shows it; the page goes to wtools/index.htm at the end
# in one printf. An answer keeps no blanks at either end (read's own rule) and
# loses the CR of a CR LF line end. Input that ends early ends with 62.

# ask PROMPT: the question, then one answer line into $answer.
ask() {
    printf '%s? ' "$1"
    read -r answer || exit 62
    case $answer in *[[:cntrl:]]) answer=${answer%?} ;; esac
    printf '%s\r\n' "$answer"
}

# say LINE...: screen lines, each with CR LF.
say() { printf '%s\r\n' "$@"; }

say ""
ask "Please input a Title for your Page"; title=$answer
say "" "Please input 4 keywords for search engines that describe your page" ""
ask "Keyword 1"; keyword1=$answer
ask "Keyword 2"; keyword2=$answer
ask "Keyword 3"; keyword3=$answer
ask "keyword 4"; keyword4=$answer
say "" "Lets set a background color and text color for your page" \
    "Just call it by its simple name...IE..white...blue..." ""
ask "Background color?"; background=$answer
ask "Text color?"; text=$answer
say "" "Now were going to enter web site links for your table" \
    "You can enter these in this format: www.XYZ.com/XYZ.html" \
    "Subsitute the real path to your page for XYZ..." ""
ask "Input the link to your NEWS page"; news=$answer
ask "Input the link to your GAMES page"; games=$answer
ask "Input the link to your LINKS page"; links=$answer
ask "Input the link to a page for OTHER"; other=$answer
say "" "Now lets post your email address on your webpage" \
    "So that others might contact your regarding your page" \
    "You enter this is this format: yourname@XYZ.com" ""
ask "Email address? "; email=$answer

printf '%s\r\n' \
    "<HTML>" \
    "<HEAD>" \
    "<TITLE>$title</TITLE>" \
    "<META NAME ='KEYWORDS'CONTENT ='$keyword1,$keyword2,$keyword3,$keyword4' >" \
    "</HEAD>" \
    "" \
    "<BODY BGCOLOR =$background TEXT =$text >" \
    "<CENTER>" \
    "<H1>$title</H1><br>" \
    "" \
    "<TABLE border = 5 cellspacing = 5 cellpadding = 5 bgcolor = white>" \
    "<tr>" \
    "" \
    "<td>" \
    "<A HREF ='http://$news' >NEWS</A>" \
    "</td>" \
    "<td>" \
    "<A HREF ='http://$games' >GAMES</A>" \
    "</td>" \
    "" \
    "</tr>" \
    "" \
    "<tr>" \
    "" \
    "<td>" \
    "<A HREF ='http://$links' >LINKS</A>" \
    "</td>" \
    "<td>" \
    "<A HREF ='http://$other' >OTHER</A>" \
    "</td>" \
    "" \
    "</tr>" \
    "" \
    "</table><br>" \
    "" \
    "</FONT>" \
    "<FONT COLOR = $text >" \
    "<A HREF ='mailto:$email' ><FONT COLOR = $text > EMAIL ME</A><br>" \
    "</FONT>" \
    "" \
    "</CENTER>" \
    "This page was made with VELMOR" \
    "</BODY>" \
    "</HTML>" > wtools/index.htm
