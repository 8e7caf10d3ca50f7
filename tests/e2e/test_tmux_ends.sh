#!/usr/bin/env bash
# Every end of a run in a real terminal: Ctrl+C at the title (and the calling
# loop stopping), a fatal error with the return prompt, SIGTERM and SIGHUP
# while a question waits, the terminal going away. Each leaves the terminal as
# it was.
source "$(dirname "$0")/lib.sh"

restart() {
  tm kill-session -t "$SESSION" 2>/dev/null
  rm -f "$WORK/status" "$WORK/stty."* "$WORK/loop.log"
  SESSION="velmor-$$-$RANDOM"
  start_in_tmux "$1"
}

# Ctrl+C while the title is typed, inside a loop that must stop with it.
printf 'old content' > "$WORK/wtools/index.htm"
restart 'for i in 1 2; do "'"$VELMOR"'"; echo "run $i: $?" >> loop.log; done'
wait_for "Please input a Title for your Page? " || finish
type_text "My ti"; wait_for "My ti" || true
press C-c
wait_for "Hit any key to return to system" || finish
expect_eq "break row" "Please input a Title for your Page? My ti*Break*" "$(row 2)"
expect_eq "prompt row" "Hit any key to return to system" "$(row 3)"
wait_out_the_pause
press x
expect_eq "shell reports 130" 130 "$(wait_status)"
expect_eq "the loop stopped" "" "$(cat "$WORK/loop.log" 2>/dev/null)"
expect_eq "page holds its first two lines" "$(printf '<HTML>\r\n<HEAD>\r')" "$(cat "$WORK/wtools/index.htm")"
expect_eq "cursor below the prompt" "3 0 1" "$(cursor)"
expect_terminal_restored

# A fatal error: the folder is missing.
mv "$WORK/wtools" "$WORK/gone"
restart '"'"$VELMOR"'"'
wait_for "Hit any key to return to system" || finish
expect_eq "row 1 empty" "" "$(row 1)"
row 2 | grep -qE '^Path not found in module VELMOR   at address [0-9A-F]{4}:003A$' || fail "report row: $(row 2)"
expect_eq "row 3 empty" "" "$(row 3)"
expect_eq "row 4" "Hit any key to return to system" "$(row 4)"
wait_out_the_pause
press Enter
expect_eq "exit code 76" 76 "$(wait_status)"
expect_eq "cursor on row 5" "4 0 1" "$(cursor)"
[ -e "$WORK/wtools" ] && fail "the folder was created"
expect_terminal_restored
mv "$WORK/gone" "$WORK/wtools"

# Signals while a question waits end through the end sequence, without the
# return prompt, by the signal itself.
for signal in TERM HUP INT; do
  restart '"'"$VELMOR"'"'
  wait_for "Please input a Title for your Page? " || finish
  type_text "abc"; wait_for "abc" || true
  kill -s "$signal" "$(velmor_pid)"
  status=$(wait_status)
  case $signal in TERM) want=143 ;; HUP) want=129 ;; INT) want=130 ;; esac
  expect_eq "SIG$signal status" "$want" "$status"
  expect_eq "SIG$signal break row" "Please input a Title for your Page? abc*Break*" "$(row 2)"
  screen | grep -q "Hit any key" && fail "SIG$signal showed the return prompt"
  expect_eq "SIG$signal page" "$(printf '<HTML>\r\n<HEAD>\r')" "$(cat "$WORK/wtools/index.htm")"
  expect_terminal_restored
done

# A signal after an answer that reaches the last columns: "*Break*" wraps onto
# the next row, and what the shell prints after the end comes below it.
long=$(printf 'x%.0s' $(seq 41))
restart '"'"$VELMOR"'"'
wait_for "Please input a Title for your Page? " || finish
type_text "$long"; wait_for "$long" || true
kill -s TERM "$(velmor_pid)"
expect_eq "wrapped break status" 143 "$(wait_status)"
expect_eq "wrapped break row 2" "Please input a Title for your Page? $long*Br" "$(row 2)"
expect_eq "wrapped break row 3" "eak*" "$(row 3)"
expect_terminal_restored

# The terminal goes away while a question waits: the run ends as by a hang-up,
# whether the SIGHUP comes or is ignored (nohup), and never by the Ctrl+C that
# would reach the caller's whole process group. The caller here ignores SIGHUP,
# so it outlives the terminal and records how the program ended.
for ignored in no yes; do
  rm -f "$WORK/hangup.status"
  if [ "$ignored" = yes ]; then
    restart 'trap "" HUP; "'"$VELMOR"'"; echo $? > hangup.status'
  else
    restart 'trap "" HUP; env --default-signal=HUP "'"$VELMOR"'"; echo $? > hangup.status'
  fi
  wait_for "Please input a Title for your Page? " || finish
  type_text "abc"; wait_for "abc" || true
  pid=$(velmor_pid)
  tm kill-session -t "$SESSION"
  ended=no
  for _ in $(seq 100); do
    state=$(ps -o stat= -p "$pid" 2>/dev/null)
    case $state in ''|Z*) ended=yes; break ;; esac
    sleep 0.05
  done
  expect_eq "hang-up (SIGHUP ignored: $ignored): the process ended" yes "$ended"
  for _ in $(seq 100); do [ -s "$WORK/hangup.status" ] && break; sleep 0.05; done
  expect_eq "hang-up (SIGHUP ignored: $ignored): ended by SIGHUP" 129 "$(cat "$WORK/hangup.status" 2>/dev/null)"
  expect_eq "hang-up (SIGHUP ignored: $ignored): page" "$(printf '<HTML>\r\n<HEAD>\r')" \
    "$(cat "$WORK/wtools/index.htm")"
done

finish
