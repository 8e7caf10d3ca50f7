#!/usr/bin/env bash
# A complete run typed in a real terminal (tmux, 80x25): each of the five
# screens as the user sees it, the page, and the terminal given back.
source "$(dirname "$0")/lib.sh"
start_in_tmux '"'"$VELMOR"'"'

answer() { type_text "$1"; wait_for "$1" || true; press Enter; }

wait_for "Please input a Title for your Page? " || finish
expect_eq "screen 1 row 1" "" "$(row 1)"
expect_eq "cursor after the prompt" "1 36 1" "$(cursor)"
answer "My Home Page"

wait_for "Keyword 1? " || finish
expect_eq "screen 2 row 1" "" "$(row 1)"
expect_eq "screen 2 row 2" "Please input 4 keywords for search engines that describe your page" "$(row 2)"
expect_eq "screen 2 row 3" "" "$(row 3)"
answer games; answer news; answer music
wait_for "keyword 4? " || finish
type_text fun; wait_for "keyword 4? fun" || true
expect_eq "screen 2 row 7" "keyword 4? fun" "$(row 7)"
press Enter

wait_for "Background color?? " || finish
expect_eq "screen 3 row 2" "Lets set a background color and text color for your page" "$(row 2)"
expect_eq "screen 3 row 3" "Just call it by its simple name...IE..white...blue..." "$(row 3)"
expect_eq "screen 3 row 4" "" "$(row 4)"
answer white
wait_for "Text color?? " || finish
answer blue

wait_for "Input the link to your NEWS page? " || finish
expect_eq "screen 4 row 2" "Now were going to enter web site links for your table" "$(row 2)"
expect_eq "screen 4 row 3" "You can enter these in this format: www.XYZ.com/XYZ.html" "$(row 3)"
expect_eq "screen 4 row 4" "Subsitute the real path to your page for XYZ..." "$(row 4)"
expect_eq "screen 4 row 5" "" "$(row 5)"
answer www.news.com/today.html; answer www.games.com; answer www.links.org/list.htm
wait_for "Input the link to a page for OTHER? " || finish
answer www.other.net

wait_for "Email address? ? " || finish
expect_eq "screen 5 row 2" "Now lets post your email address on your webpage" "$(row 2)"
expect_eq "screen 5 row 3" "So that others might contact your regarding your page" "$(row 3)"
expect_eq "screen 5 row 4" "You enter this is this format: yourname@XYZ.com" "$(row 4)"
expect_eq "screen 5 row 5" "" "$(row 5)"
answer me@example.com

expect_eq "exit status" 0 "$(wait_status)"
expect_eq "screen 5 stays" "Email address? ? me@example.com" "$(row 6)"
cmp -s "$WORK/wtools/index.htm" "$FIXTURES/typical.htm" || fail "the page differs from the fixture"
expect_terminal_restored
finish
