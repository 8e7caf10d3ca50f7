#!/usr/bin/env bash
# Keys in a real terminal (tmux, 80x25), as a user or a slow link sends them:
#  - what is typed after the last answer's Enter is the shell's;
#  - a sequence split by a pause is still its key, never text;
#  - a terminal's answer (an OSC string) in the middle of typing is ignored;
#  - the glyphs of the typed control codes are typed;
#  - the keypad: its digits type digits, keypad Enter ends the answer;
#  - keys typed before the run takes the terminal keep their Enter;
#  - with answers from a pipe, keys typed meanwhile are not drawn into the
#    screen and stay for the shell.
# Each run leaves the terminal as it was, the keypad in its normal mode.
source "$(dirname "$0")/lib.sh"

ANSWERS=(t k1 k2 k3 k4 white blue n.com g.com l.com o.com)

restart() {
  tm kill-session -t "$SESSION" 2>/dev/null
  rm -f "$WORK/status" "$WORK/stty."* "$WORK/typed.txt" "$WORK/wtools/index.htm" "$WORK/go"
  SESSION="velmor-keys-$$-$RANDOM"
  start_in_tmux "$1"
}
# Answers the questions from the second on (the first is answered by the caller).
answer_rest_but_last() {
  local q
  for (( q = 1; q < 11; q++ )); do
    wait_for "${PROMPTS[$q]}" || return 1
    type_text "${ANSWERS[$q]}"; wait_for "${PROMPTS[$q]}${ANSWERS[$q]}" || return 1
    press Enter
  done
  wait_for "${PROMPTS[11]}"
}
hex() { tm send-keys -t "$SESSION" -H "$@"; }
keypad_flag() { tm display -p -t "$SESSION" '#{keypad_flag}'; }

# After the run the shell reads a line: whatever the run left in the terminal.
# Typed while the terminal was raw, its line ends with a CR, as a shell's
# line editor takes it.
AFTER='"'"$VELMOR"'"; IFS= read -r -d $'"'\\r'"' line; printf "%s" "$line" > typed.txt'

# --- Keys in the title, then type-ahead after the last answer ----------------
restart "$AFTER"
wait_for "${PROMPTS[0]}" || finish
type_text "abc"; wait_for "${PROMPTS[0]}abc" || true
# Ctrl+Left with a pause inside it: the word's start, not a typed D. The pause
# is longer than the program's own wait for the rest of a key after Esc (50 ms):
# the case is that this wait passes and the sequence still makes its key.
hex 1b 5b 31 3b 35; sleep 0.2; hex 44
type_text "X"; wait_for "${PROMPTS[0]}Xbc" || true
expect_eq "split Ctrl+Left moves to the word" "${PROMPTS[0]}Xbc" "$(row 2)"
# End, then a colour answer arriving amid the typing: nothing of it is text.
press End
hex 1b 5d 31 31 3b 72 67 62 3a 66 66 66 66 2f 66 66 66 66 2f 66 66 66 66 1b 5c
type_text "d"; wait_for "${PROMPTS[0]}Xbcd" || true
expect_eq "an OSC string is ignored" "${PROMPTS[0]}Xbcd" "$(row 2)"
# The glyphs of Ctrl+A and Ctrl+Z are typed; the glyph of Enter is not Enter.
type_text "☺→♪"; wait_for "${PROMPTS[0]}Xbcd☺→" || true
expect_eq "glyphs of typed codes are typed" "${PROMPTS[0]}Xbcd☺→" "$(row 2)"
# The keypad: a digit, then keypad Enter ends the answer.
press KP7; wait_for "${PROMPTS[0]}Xbcd☺→7" || true
expect_eq "keypad application mode inside tmux" 1 "$(keypad_flag)"
press KPEnter
answer_rest_but_last || finish
# The last answer and the next command in one burst.
type_text $'me@x.org\rls -l\r'
expect_eq "exit status" 0 "$(wait_status)"
expect_eq "what follows the last key is the shell's" "ls -l" "$(cat "$WORK/typed.txt" 2>/dev/null)"
title=$(sed -n 3p "$WORK/wtools/index.htm" | od -An -c | tr -s ' ' | tr -d '\n')
expect_eq "the title's bytes" " < T I T L E > X b c d 001 032 7 < / T I T L E > \r \n" "$title"
expect_eq "keypad normal mode after the run" 0 "$(keypad_flag)"
expect_terminal_restored

# --- Keys typed before the run takes the terminal keep their Enter -----------
# Typed while the terminal is still in its cooked mode, each Enter waits as an
# LF (ICRNL); the run reads it as the Enter it was. The run starts once the
# terminal has echoed both lines, so they were certainly typed before it.
restart 'until [ -e go ]; do sleep 0.05; done; "'"$VELMOR"'"'
type_text "T"; press Enter; type_text "k1"; press Enter
wait_for "k1" || finish
touch "$WORK/go"
wait_for "${PROMPTS[2]}" || finish
expect_eq "typed before the run: the title's Enter, then the first keyword's" \
  "${PROMPTS[1]}k1" "$(row 4)"
press C-c; wait_for "Hit any key to return to system" || finish
wait_out_the_pause; press x
expect_eq "typed before the run: ended by the interruption" 130 "$(wait_status)"
expect_terminal_restored

# --- Answers from a pipe: keys typed meanwhile stay hidden and queued ---------
printf '%s\n' "${ANSWERS[@]}" me@x.org > "$WORK/answers.txt"
restart '(until [ -e go ]; do sleep 0.05; done; cat answers.txt) | "'"$VELMOR"'"; IFS= read -r line; printf "%s" "$line" > typed.txt'
wait_for "${PROMPTS[0]}" || finish
type_text $'hidden\r'
# Nothing shows that the keys were not drawn, so the screen is looked at once
# they have certainly reached the terminal, and all that it wrote back meanwhile
# (an echo of them, if any) is on the screen: the keys wait unread in the
# terminal's input, and a title written to the terminal after them has come
# through to the pane. Only then do the answers come.
tty=$(tm display -p -t "$SESSION" '#{pane_tty}')
waiting=no
for _ in $(seq 200); do
  # (A subshell opens the terminal: it leads no session, so it never takes it.)
  if (exec 3< "$tty" && read -r -t 0 <&3) 2> /dev/null; then waiting=yes; break; fi
  sleep 0.05
done
expect_eq "keys typed during the run wait in the terminal" yes "$waiting"
marker="keys-typed-$$"
printf '\033]2;%s\007' "$marker" > "$tty"
for _ in $(seq 200); do
  [ "$(tm display -p -t "$SESSION" '#{pane_title}')" = "$marker" ] && break
  sleep 0.05
done
expect_eq "the title written after the keys" "$marker" "$(tm display -p -t "$SESSION" '#{pane_title}')"
screen | grep -q hidden && fail "keys typed during the run were drawn into the screen"
touch "$WORK/go"
expect_eq "exit status with piped answers" 0 "$(wait_status)"
expect_eq "keys typed during the run are the shell's" "hidden" "$(cat "$WORK/typed.txt" 2>/dev/null)"
expect_terminal_restored

finish
