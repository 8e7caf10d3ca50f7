#!/usr/bin/env bash
# Terminals smaller than the screen (80x24, 80x20, 70x20, 60x15): the window
# onto the screen holds the cursor, so that the question, what is typed,
# "*Break*" and the return prompt are seen on the screen's lower rows too; one
# row short, the key line keeps the terminal's last row; a resize while a
# question waits repaints the window.
source "$(dirname "$0")/lib.sh"

restart() {  # columns rows
  tm kill-session -t "$SESSION" 2>/dev/null
  rm -f "$WORK/status" "$WORK/stty."*
  SESSION="velmor-$$-$RANDOM"
  start_in_tmux '"'"$VELMOR"'"' "$1" "$2"
}

# Answers the first question and has the first keyword refused until its
# prompt has reached the text window's bottom row (the window has scrolled).
reach_the_lower_rows() {  # label
  wait_at "Please input a Title for your Page? " "$1: the title" || return 1
  type_text "T"; press Enter
  wait_at "Keyword 1? " "$1: the first keyword" || return 1
  for _ in 1 2 3 4 5 6 7; do
    type_text "a,b"; wait_at "Keyword 1? a,b" "$1: typed" || return 1
    press Enter
    wait_at "Keyword 1? " "$1: the question again" || return 1
    expect_eq "$1: the refusal above" "Redo from start" "$(row $(($(cursor_row) - 1)))"
  done
}

for size in "80 24" "80 20" "70 20" "60 15"; do
  set -- $size
  label="${1}x${2}"
  restart "$1" "$2"
  reach_the_lower_rows "$label" || continue
  type_text "abc"
  wait_at "Keyword 1? abc" "$label: what is typed" || continue
  press C-c
  wait_for "Hit any key to return to system" || continue
  at=$(cursor_row)
  expect_eq "$label: the return prompt at the cursor" "Hit any key to return to system" "$(row "$at")"
  expect_eq "$label: *Break* above it" "Keyword 1? abc*Break*" "$(row $((at - 1)))"
  wait_out_the_pause
  press x
  expect_eq "$label: ended by the interruption" 130 "$(wait_status)"
  expect_eq "$label: the shell's line below the return prompt" \
    "Hit any key to return to system" "$(row $(($(cursor_row) - 1)))"
  expect_eq "$label: at its start" 0 "$(cursor_column)"
  expect_terminal_restored
done

# One row short, the key line (Ctrl+T) keeps the terminal's last row, and the
# window above it still holds the question.
keys="1       2       3       4       5       6       7       8       9       10"
restart 80 24
reach_the_lower_rows "key line" || finish
press C-t
wait_for "$keys" || finish
expect_eq "key line on the last row" "$keys" "$(row 24)"
expect_eq "the question right above it" "23" "$(cursor_row)"
wait_at "Keyword 1? " "key line on" || true
type_text "xy"; wait_at "Keyword 1? xy" "typed with the key line on" || true
press C-t
wait_at "Keyword 1? xy" "key line off" || true
expect_eq "the question back on the last row" "24" "$(cursor_row)"
expect_eq "the key line gone" "" "$(screen | grep -F -- "$keys")"
press C-c; wait_for "Hit any key to return to system" || finish
wait_out_the_pause; press x
expect_eq "key line run ended" 130 "$(wait_status)"

# A resize while a question waits repaints the window onto the same screen.
restart 80 25
reach_the_lower_rows "resize" || finish
expect_eq "80x25: the question on row 24" "24" "$(cursor_row)"
copy_output
for size in "80 20" "60 15" "30 10" "80 25"; do
  set -- $size
  before=$(output_settled)
  resize_to "$1" "$2"
  expected_row=$(($2 < 25 ? $2 : 24))
  # The terminal's own reflow comes first, the program's repaint after it: the
  # screen is looked at once the repaint has come.
  output_after "$before" > /dev/null
  for _ in $(seq 100); do
    [ "$(cursor_row) $(cursor_column)" = "$expected_row 11" ] &&
      [ "$(row "$expected_row")" = "Keyword 1?" ] && break
    sleep 0.05
  done
  expect_eq "resized to ${1}x${2}: the question where the cursor is" "Keyword 1?" \
    "$(row "$expected_row")"
  expect_eq "resized to ${1}x${2}: the cursor after it" "$expected_row 11" \
    "$(cursor_row) $(cursor_column)"
done
expect_eq "the rows above it again" "Redo from start" "$(row 23)"
type_text "fine"; press Enter
wait_at "Keyword 2? " "after the resizes" || true
press C-c; wait_for "Hit any key to return to system" || finish
wait_out_the_pause; press x
expect_eq "resize run ended" 130 "$(wait_status)"
expect_terminal_restored

finish
