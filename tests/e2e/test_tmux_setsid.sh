#!/usr/bin/env bash
# No controlling terminal, standard output a terminal (setsid in a terminal
# window, answers from a file): that terminal shows the run, the fatal report
# included, and is given back as it was; with standard input that terminal
# too, the keys typed there are the run's keys, and a resize of that terminal
# (whose SIGWINCH goes to its own session, not to the run) is seen at the next
# key.
source "$(dirname "$0")/lib.sh"
command -v setsid > /dev/null || skip "setsid is not installed"

restart() {
  tm kill-session -t "$SESSION" 2>/dev/null
  rm -f "$WORK/status" "$WORK/stty."*
  SESSION="velmor-$$-$RANDOM"
  start_in_tmux "$1"
}

# A whole run: the last screen stays, the shell's prompt below it.
restart 'setsid -w "'"$VELMOR"'" < "'"$FIXTURES"'/typical.answers"'
expect_eq "exit status" 0 "$(wait_status)"
expect_eq "screen 5 row 2" "Now lets post your email address on your webpage" "$(row 2)"
expect_eq "screen 5 row 6" "Email address? ? me@example.com" "$(row 6)"
expect_eq "the cursor below the last answer" "6 0 1" "$(cursor)"
cmp -s "$WORK/wtools/index.htm" "$FIXTURES/typical.htm" || fail "the page differs from the fixture"
expect_terminal_restored

# A fatal error (the folder is missing): the report is seen, no return prompt
# since the answers come from a file.
mv "$WORK/wtools" "$WORK/gone"
restart 'setsid -w "'"$VELMOR"'" < "'"$FIXTURES"'/typical.answers"'
expect_eq "fatal exit status" 76 "$(wait_status)"
row 2 | grep -qE '^Path not found in module VELMOR   at address [0-9A-F]{4}:003A$' ||
  fail "report row: [$(row 2)]"
screen | grep -q "Hit any key" && fail "a return prompt with redirected answers"
expect_terminal_restored
mv "$WORK/gone" "$WORK/wtools"

# Keys typed at that terminal, standard input being it: they are read as keys
# (raw, no echo of their own), and Ctrl+C is the key.
restart 'setsid -w "'"$VELMOR"'"'
wait_for "Please input a Title for your Page? " || finish
type_text "My title"
wait_for "Please input a Title for your Page? My title" || true
press Enter
wait_for "Keyword 1? " || finish
press C-c
wait_for "Hit any key to return to system" || finish
expect_eq "typed: the break row" "Keyword 1? *Break*" "$(row 4)"
wait_out_the_pause
press x
expect_eq "typed: exit status" 130 "$(wait_status)"
expect_eq "typed: the title's group" "<TITLE>My title</TITLE>" "$(sed -n 3p "$WORK/wtools/index.htm" | tr -d '\r')"
expect_terminal_restored

# A resize while a question waits: no signal comes, the next key repaints the
# window at the new size, and what is typed runs on in it.
restart 'setsid -w "'"$VELMOR"'"'
wait_at "Please input a Title for your Page? " "the title" || finish
type_text "T"; press Enter
for _ in 1 2 3; do
  wait_at "Keyword 1? " "the first keyword" || finish
  type_text "a,b"; wait_at "Keyword 1? a,b" "typed" || finish
  press Enter
done
wait_at "Keyword 1? " "asked again" || finish
resize_to 50 15
typed=$(printf 'abcdefghij%.0s' 1 2 3 4 5)
type_text "$typed"
# "Keyword 1? " and 50 characters: the window's 50 columns end at the cursor,
# the last 49 characters before it.
for _ in $(seq 100); do
  [ "$(cursor | cut -d' ' -f2)" = 49 ] && [ "$(row "$(cursor_row)")" = "${typed:1}" ] && break
  sleep 0.05
done
expect_eq "resized to 50x15: the row of the answer" "${typed:1}" "$(row "$(cursor_row)")"
expect_eq "resized to 50x15: the cursor after it" 49 "$(cursor | cut -d' ' -f2)"
expect_eq "resized to 50x15: the refusal above, in the same columns" "art" \
  "$(row $(($(cursor_row) - 1)))"
# The next question's cursor, column 12, is the window's first column: the
# window moves no further than that, and "Keyword 2? " stays left of it.
press Enter
for _ in $(seq 100); do [ "$(cursor | cut -d' ' -f2)" = 0 ] && break; sleep 0.05; done
expect_eq "resized to 50x15: the next question's cursor" "0" "$(cursor | cut -d' ' -f2)"
resize_to 80 25
type_text "y"
for _ in $(seq 100); do
  [ "$(row "$(cursor_row)")" = "Keyword 2? y" ] && break
  sleep 0.05
done
expect_eq "back at 80x25: the row of the answer" "Keyword 2? y" "$(row "$(cursor_row)")"
expect_eq "back at 80x25: the row above it" "Keyword 1? $typed" "$(row $(($(cursor_row) - 1)))"
press C-c
wait_for "Hit any key to return to system" || finish
wait_out_the_pause
press x
expect_eq "resized: exit status" 130 "$(wait_status)"
expect_terminal_restored

finish
