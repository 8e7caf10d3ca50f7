#!/usr/bin/env bash
# The signals that end a run from outside besides SIGINT, SIGTERM and SIGHUP
# (USR1, ALRM, XCPU, a real-time signal, VTALRM, PWR) end it as SIGTERM does,
# over an old page of 3000 bytes:
#  - answers from a pipe, the signal before the first answer, after three and
#    after eleven: the page holds exactly the groups printed so far (none of
#    the old bytes, no block cut in a line), the output ends with "*Break*" and
#    the process dies of that signal;
#  - in a terminal (tmux), after three typed answers: the same page, "*Break*"
#    after the typed text, no return prompt, and the terminal as it was.
source "$(dirname "$0")/lib.sh"
cd "$WORK"
export LC_ALL=C

SIGNALS=(USR1 ALRM XCPU RTMIN+3 VTALRM PWR)
mapfile -t ANSWERS < "$FIXTURES/typical.answers"
# Each moment: the answers given, and the page lines written by then.
MOMENTS=("0|2" "3|3" "11|36")

status_of() { echo $((128 + $(kill -l "$1"))); }
old_page() { yes OLD | head -c 3000 > wtools/index.htm; }
# What is wrong with the page, when it is not the first `lines` lines of the
# page of these answers.
page_fault() {  # lines
  local size
  cmp -s wtools/index.htm <(head -n "$1" "$FIXTURES/typical.htm") && return
  size=$(stat -c %s wtools/index.htm 2>/dev/null || echo none)
  if grep -q OLD wtools/index.htm 2>/dev/null; then
    echo "it holds old bytes ($size bytes)"
  else
    echo "it is not its first $1 lines ($size bytes, $(head -n "$1" "$FIXTURES/typical.htm" | wc -c) wanted)"
  fi
}

# --- Answers from a pipe -------------------------------------------------------
mkfifo answers.pipe
for signal in "${SIGNALS[@]}"; do
  for moment in "${MOMENTS[@]}"; do
    IFS='|' read -r answered lines <<< "$moment"
    label="SIG$signal after $answered answers, piped"
    old_page
    rm -f status out.txt
    (setsid -w "$VELMOR" < answers.pipe > out.txt 2> err.txt; echo $? > status) 2> /dev/null &
    exec 7> answers.pipe
    head -n "$answered" "$FIXTURES/typical.answers" >&7
    # The output is written before each answer is read: the next question shows
    # that the run waits for it.
    prompt=${PROMPTS[$answered]}
    for _ in $(seq 100); do [ "$(tail -n 1 out.txt 2>/dev/null)" = "$prompt" ] && break; sleep 0.05; done
    expect_eq "$label: waiting at" "$prompt" "$(tail -n 1 out.txt 2>/dev/null)"
    pid=$(velmor_pid)
    if [ -n "$pid" ]; then kill -s "$signal" "$pid"; else fail "$label: no process"; fi
    for _ in $(seq 100); do [ -s status ] && break; sleep 0.05; done
    expect_eq "$label: status" "$(status_of "$signal")" "$(cat status 2>/dev/null)"
    exec 7>&-
    wait
    fault=$(page_fault "$lines")
    [ -z "$fault" ] || fail "$label: the page is wrong: $fault"
    expect_eq "$label: output end" "${prompt}*Break*" "$(tail -n 1 out.txt)"
    expect_eq "$label: standard error" "" "$(cat err.txt)"
  done
done

# --- In a terminal ---------------------------------------------------------------
restart() {
  tm kill-session -t "$SESSION" 2>/dev/null
  rm -f "$WORK/status" "$WORK/stty."*
  SESSION="velmor-ending-$$-$RANDOM"
  start_in_tmux "$1"
}
for signal in "${SIGNALS[@]}"; do
  label="SIG$signal after 3 answers, terminal"
  old_page
  restart '"'"$VELMOR"'"'
  for (( q = 0; q < 3; q++ )); do
    wait_at "${PROMPTS[$q]}" "$label" || break
    type_text "${ANSWERS[$q]}"; wait_for "${PROMPTS[$q]}${ANSWERS[$q]}" || break
    press Enter
  done
  wait_at "${PROMPTS[3]}" "$label" || continue
  type_text "abc"; wait_for "${PROMPTS[3]}abc" || true
  pid=$(velmor_pid)
  [ -n "$pid" ] || { fail "$label: no process"; continue; }
  kill -s "$signal" "$pid"
  expect_eq "$label: status" "$(status_of "$signal")" "$(wait_status)"
  fault=$(page_fault 3)
  [ -z "$fault" ] || fail "$label: the page is wrong: $fault"
  screen | grep -qxF -- "${PROMPTS[3]}abc*Break*" || fail "$label: no [${PROMPTS[3]}abc*Break*] on the screen"
  screen | grep -q "Hit any key" && fail "$label: the return prompt was shown"
  expect_terminal_restored
done

finish
