#!/usr/bin/env bash
# Editing in the middle of the line in a real terminal (tmux, 80x25), where
# the renderer moves what the terminal shows with its own insert and delete of
# characters and short cursor motions: insert mode, Backspace, Del, Left and
# Right, a line that wraps onto the next row, and a line that grows onto a new
# row at the window's foot, scrolling it. After each step the terminal shows
# exactly the line the editor holds, and the cursor where the editor has it.
source "$(dirname "$0")/lib.sh"
start_in_tmux '"'"$VELMOR"'"'

cursor_at() { cursor | { read -r y x _; echo "$((y + 1)) $((x + 1))"; }; }

# The rows that `text` occupies from row `first` on (80 columns each), and the
# cursor after its first `before` characters; waits for them, then checks.
expect_shown() {  # label first-row text before
  local label=$1 first=$2 text=$3 before=$4
  local rows=() at
  for ((at = 0; at < ${#text} || at == 0; at += 80)); do rows+=("${text:at:80}"); done
  local want_cursor="$((first + before / 80)) $((before % 80 + 1))"
  for _ in $(seq 100); do
    local ok=yes i
    for i in "${!rows[@]}"; do
      [ "$(row $((first + i)))" = "$(echo "${rows[i]}" | sed 's/ *$//')" ] || ok=no
    done
    [ "$(cursor_at)" = "$want_cursor" ] || ok=no
    [ $ok = yes ] && break
    sleep 0.05
  done
  for i in "${!rows[@]}"; do
    expect_eq "$label: row $((first + i))" "$(echo "${rows[i]}" | sed 's/ *$//')" \
      "$(row $((first + i)))"
  done
  expect_eq "$label: the cursor" "$want_cursor" "$(cursor_at)"
}
repeat() { local i; for i in $(seq "$1"); do press "$2"; done; }

# The bytes the program sends the terminal for a step: counted from a mark set
# once the copy of its output has caught up, to the same point after the step
# (whose screen has been waited for).
mark() { MARK=$(output_settled); }
expect_sent_at_most() {  # label bytes
  local sent=$(($(output_settled) - MARK))
  [ "$sent" -le "$2" ] || fail "$1: $sent bytes sent, at most $2 expected"
}

prompt="Please input a Title for your Page? "
wait_for "$prompt" || finish
copy_output
line="abcdefghijklmnopqrstuvwxyz0123456789"
type_text "$line"
expect_shown "typed" 2 "$prompt$line" $((36 + 36))
repeat 10 Left
expect_shown "ten back" 2 "$prompt$line" $((36 + 26))
# Ins shows nothing but the cursor's shape, sent at the next wait.
before=$(output_settled); press IC; output_after "$before" > /dev/null
mark; type_text "X"
line="abcdefghijklmnopqrstuvwxyzX0123456789"
expect_shown "inserted" 2 "$prompt$line" $((36 + 27))
expect_sent_at_most "inserted" 4
mark; type_text "Y"
line="abcdefghijklmnopqrstuvwxyzXY0123456789"
expect_shown "inserted again" 2 "$prompt$line" $((36 + 28))
expect_sent_at_most "inserted again" 4
mark; press BSpace
line="abcdefghijklmnopqrstuvwxyzX0123456789"
expect_shown "Backspace" 2 "$prompt$line" $((36 + 27))
expect_sent_at_most "Backspace" 4
mark; press DC
line="abcdefghijklmnopqrstuvwxyzX123456789"
expect_shown "Del" 2 "$prompt$line" $((36 + 27))
expect_sent_at_most "Del" 3
mark; repeat 3 Left; press Right
expect_shown "Left and Right" 2 "$prompt$line" $((36 + 25))
# A byte each, and the cursor's shape: Left ends insert mode.
expect_sent_at_most "three Left and a Right" 9
press End
expect_shown "End" 2 "$prompt$line" $((36 + 36))
mark; press Right; press Right
line="$line  "
expect_shown "blanks typed at the end" 2 "$prompt$line" $((36 + 38))
expect_sent_at_most "blanks typed at the end" 2

# The line wraps onto row 3; an insert at its start moves both rows.
type_text "0123456789"
line="${line}0123456789"
expect_shown "wrapped" 2 "$prompt$line" $((36 + ${#line}))
press Home; press IC; type_text "Q"
line="Q$line"
expect_shown "inserted at the start of a wrapped line" 2 "$prompt$line" $((36 + 1))
press DC; press DC
line="Q${line:3}"
expect_shown "deleted in a wrapped line" 2 "$prompt$line" $((36 + 1))
press End; repeat 8 BSpace
line="${line:0:$((${#line} - 8))}"
expect_shown "back onto one row" 2 "$prompt$line" $((36 + ${#line}))
press Enter

# At the window's foot a line that grows onto a new row scrolls the window.
wait_for "Keyword 1? " || finish
for _ in 1 2 3 4 5 6 7; do type_text "a,b"; press Enter; done
expect_shown "the question on the window's bottom row" 24 "Keyword 1? " 11
expect_eq "the refusal above it" "Redo from start" "$(row 23)"
long="a line that ends in the last column but one of the bottom row 123456"
type_text "$long"
expect_shown "at the foot" 24 "Keyword 1? $long" $((11 + ${#long}))
press Home; press IC; type_text "<>"
expect_shown "grown onto a new row" 23 "Keyword 1? <>$long" 13
expect_eq "the window scrolled: the refusal moved up" "Redo from start" "$(row 22)"
press C-c; wait_for "Hit any key to return to system" || finish
wait_out_the_pause; press x
expect_eq "ended by the interruption" 130 "$(wait_status)"
expect_terminal_restored
finish
