#!/usr/bin/env bash
# Writes that wait, in a terminal (tmux, 80x25), ended by the Ctrl+C key:
#  - the page a named pipe held open by another and never read (it is full):
#    the page's first block waits, the terminal stays raw, and Ctrl+C ends
#    the wait as the interruption: "*Break*", the return prompt, status 130;
#  - standard output a full pipe nobody reads, the keys from the terminal:
#    the first question's write waits, and Ctrl+C ends it with status 130.
# Each time the terminal is given back as it was.
source "$(dirname "$0")/lib.sh"

mapfile -t ANSWERS < "$FIXTURES/typical.answers"

restart() {
  tm kill-session -t "$SESSION" 2>/dev/null
  rm -f "$WORK/status" "$WORK/stty."*
  SESSION="velmor-waits-$$-$RANDOM"
  start_in_tmux "$1"
}
pane_tty() { tm display -p -t "$SESSION" '#{pane_tty}'; }
is_raw() { stty -F "$(pane_tty)" -a | grep -qw -- -icanon; }
# Opens the named pipe for reading and writing on descriptor 8 of this script,
# which never reads it, and fills it: any further write to it waits.
hold_full() {  # fifo
  exec 8<> "$1"
  dd if=/dev/zero of="$1" oflag=nonblock bs=4096 2>/dev/null
}

# --- The page a full named pipe ------------------------------------------------
# The answers' page lines pass one block of 512 bytes after the eleventh answer
# (the link to OTHER): that is the first write to the page.
label="page a full named pipe"
mkfifo "$WORK/wtools/index.htm"
hold_full "$WORK/wtools/index.htm"
restart '"'"$VELMOR"'"'
for (( q = 0; q < 11; q++ )); do
  wait_at "${PROMPTS[$q]}" "$label" || break
  type_text "${ANSWERS[$q]}"; wait_for "${PROMPTS[$q]}${ANSWERS[$q]}" || break
  press Enter
done
copy_output
output_settled > /dev/null
# The run waits on the page: no further screen, no end, the terminal raw.
screen | grep -qF "${PROMPTS[11]}" && fail "$label: the run went on past the page's first block"
[ -e "$WORK/status" ] && fail "$label: the run ended with status $(cat "$WORK/status") before Ctrl+C"
is_raw || fail "$label: the terminal is not raw while the page's write waits"
expect_eq "$label: still the links screen" "${PROMPTS[10]}${ANSWERS[10]}" "$(row 9)"
press C-c
wait_for "*Break*" 5 || true
if wait_for "Hit any key to return to system" 5; then
  wait_out_the_pause
  press x
fi
expect_eq "$label: status" 130 "$(wait_status 5)"
expect_terminal_restored
exec 8>&-
rm -f "$WORK/wtools/index.htm"

# --- Standard output a full pipe ------------------------------------------------
label="standard output a full pipe"
mkfifo "$WORK/stalled"
hold_full "$WORK/stalled"
restart '"'"$VELMOR"'" > stalled'
# The terminal turns raw when the run takes it; the first question's write,
# made before its key is awaited, then waits on the pipe.
for _ in $(seq 100); do is_raw && break; sleep 0.05; done
is_raw || fail "$label: the terminal did not turn raw"
copy_output
output_settled > /dev/null
[ -e "$WORK/status" ] && fail "$label: the run ended with status $(cat "$WORK/status") before Ctrl+C"
press C-c
expect_eq "$label: status" 130 "$(wait_status 5)"
expect_terminal_restored
exec 8>&-

finish
