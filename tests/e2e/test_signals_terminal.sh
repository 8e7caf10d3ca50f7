#!/usr/bin/env bash
# Signals and terminal faults in a real terminal (tmux, 80x25):
#  - SIGTERM, SIGHUP and SIGINT while the first question of each of the five
#    screens waits: the run ends through the end sequence ("*Break*" after the
#    typed text, no return prompt, the page file holding the groups written so
#    far) by that signal, and the terminal is as it was;
#  - the terminal goes away (tm kill-session) while a question waits, with
#    the hang-up signal and with the hang-up ignored (as under nohup): the
#    process ends within seconds, without spinning, through the end sequence;
#  - SIGTERM or SIGHUP, or the terminal going away, while the return prompt
#    of a fatal error or of the Ctrl+C key waits for a key: the wait ends and
#    the process dies of the later signal;
#  - one Ctrl+C stops a shell loop of runs with answers from a file;
#  - SIGTERM and SIGQUIT while the screen's write waits on a terminal stopped
#    by Ctrl+S;
#  - SIGTERM, SIGHUP and SIGINT while piped answers are awaited;
#  - the terminal is resized while an answer is typed: the screen is repainted
#    whole and the answer is the one typed;
#  - every other signal whose default action ends the process, sent while a
#    question waits: the terminal is restored, the cursor's shape with it, and
#    the process dies of it.
source "$(dirname "$0")/lib.sh"
export LC_ALL=C

restart() {
  tm kill-session -t "$SESSION" 2>/dev/null
  rm -f "$WORK/status" "$WORK/stty."* "$WORK/gone.status" "$WORK/wtools/index.htm"
  SESSION="velmor-signals-$$-$RANDOM"
  start_in_tmux "$1"
}

ANSWERS=("My page" k1 k2 k3 k4 white blue news.com games.com links.com other.com me@x.org)
# The first question of each screen, and the page lines written before it.
FIRST_QUESTION=(0 0 1 5 7 11)
LINES_BEFORE=(0 2 3 5 13 36)

# The page of these answers, written without a terminal.
mkdir "$WORK/reference" "$WORK/reference/wtools"
printf '%s\n' "${ANSWERS[@]}" > "$WORK/answers.txt"
(cd "$WORK/reference" && "$VELMOR" < "$WORK/answers.txt" > /dev/null) || fail "the reference run failed"
REFERENCE="$WORK/reference/wtools/index.htm"
page_lines() { head -n "$1" "$REFERENCE"; }

answer() {  # question-index [text]
  local text=${2-${ANSWERS[$1]}}
  wait_for "${PROMPTS[$1]}" || return 1
  type_text "$text"
  wait_for "${PROMPTS[$1]}$text" || return 1
  press Enter
}
# Answers every question before the first one of the screen, and waits for it.
reach_screen() {  # screen
  local q
  for (( q = 0; q < FIRST_QUESTION[$1]; q++ )); do answer "$q" || return 1; done
  wait_for "${PROMPTS[${FIRST_QUESTION[$1]}]}"
}

# CPU time (user and system, in clock ticks) a process has used so far, while
# it runs (a process that has ended but is not yet reaped gives nothing).
cpu_ticks() { awk '$3 != "Z" && $3 != "X" { print $14 + $15 }' "/proc/$1/stat" 2>/dev/null; }
# Waits up to 5 s for the process to end; fails if it does not, or if it spent
# more than half a second of CPU time since `before` (a wait that spins).
expect_ends_quietly() {  # label pid before
  local label=$1 pid=$2 before=${3:-0} last=${3:-0} now
  for _ in $(seq 100); do
    now=$(cpu_ticks "$pid")
    [ -n "$now" ] || break
    last=$now
    sleep 0.05
  done
  if [ -n "$(cpu_ticks "$pid")" ] && [ "$(readlink "/proc/$pid/cwd")" = "$WORK" ]; then
    sleep 1
    now=$(cpu_ticks "$pid")
    fail "$label: still running after 5 s ($(( ${now:-$last} - last )) ticks of CPU in the last second)"
    kill -KILL "$pid"
  fi
  [ $(( last - before )) -lt 50 ] || fail "$label: used $(( last - before )) clock ticks of CPU while ending"
}

# Signals at each screen.
for screen in 1 2 3 4 5; do
  for signal in TERM HUP INT; do
    label="SIG$signal at screen $screen"
    restart '"'"$VELMOR"'"'
    reach_screen "$screen" || { fail "$label: the screen was not reached"; continue; }
    question=${PROMPTS[${FIRST_QUESTION[$screen]}]}
    type_text "abc"; wait_for "${question}abc" || true
    pid=$(velmor_pid)
    [ -n "$pid" ] || { fail "$label: no process"; continue; }
    kill -s "$signal" "$pid"
    case $signal in TERM) want=143 ;; HUP) want=129 ;; INT) want=130 ;; esac
    expect_eq "$label: status" "$want" "$(wait_status)"
    screen | grep -qxF -- "${question}abc*Break*" || fail "$label: no [${question}abc*Break*] on the screen"
    screen | grep -q "Hit any key" && fail "$label: the return prompt was shown"
    cmp -s "$WORK/wtools/index.htm" <(page_lines "${LINES_BEFORE[$screen]}") ||
      fail "$label: the page does not hold its first ${LINES_BEFORE[$screen]} lines"
    expect_terminal_restored
  done
done

# The terminal goes away while a question waits (screen 3). With the hang-up
# signal, and with the hang-up ignored, when only the closed terminal tells.
for mode in signal ignored; do
  label="terminal gone ($mode)"
  if [ "$mode" = signal ]; then
    restart '"'"$VELMOR"'"'
  else
    # The shell that runs the program outlives the terminal and keeps its status.
    restart "trap '' HUP; trap 'true' INT; \"$VELMOR\"; echo \$? > \"$WORK/gone.status\""
  fi
  reach_screen 3 || { fail "$label: the screen was not reached"; continue; }
  pid=$(velmor_pid)
  [ -n "$pid" ] || { fail "$label: no process"; continue; }
  before=$(cpu_ticks "$pid")
  tm kill-session -t "$SESSION"
  expect_ends_quietly "$label" "$pid" "$before"
  cmp -s "$WORK/wtools/index.htm" <(page_lines 5) ||
    fail "$label: the page does not hold its first 5 lines (no end sequence?)"
  if [ "$mode" = ignored ]; then
    for _ in $(seq 40); do [ -s "$WORK/gone.status" ] && break; sleep 0.05; done
    status=$(cat "$WORK/gone.status" 2>/dev/null)
    # The terminal that went away is the hang-up, even with its signal ignored.
    expect_eq "$label: status" 129 "$status"
  fi
done

# The return prompt of a fatal error (the folder is missing) waits for a key:
# a signal, or the terminal going away, ends that wait too, and the process
# dies of that later signal, not with the error's status.
mv "$WORK/wtools" "$WORK/gone"
for end in TERM HUP kill-session; do
  label="return prompt, $end"
  restart '"'"$VELMOR"'"'
  wait_for "Hit any key to return to system" || continue
  pid=$(velmor_pid)
  [ -n "$pid" ] || { fail "$label: no process"; continue; }
  if [ "$end" = kill-session ]; then
    before=$(cpu_ticks "$pid")
    tm kill-session -t "$SESSION"
    expect_ends_quietly "$label" "$pid" "$before"
  else
    kill -s "$end" "$pid"
    expect_eq "$label: status" "$((128 + $(kill -l "$end")))" "$(wait_status 5)"
    expect_terminal_restored
  fi
done
mv "$WORK/gone" "$WORK/wtools"

# The return prompt after the Ctrl+C key: a SIGTERM during its wait ends the
# process by SIGTERM, not by the key's SIGINT.
restart '"'"$VELMOR"'"'
wait_for "${PROMPTS[0]}" || true
type_text "abc"; wait_for "${PROMPTS[0]}abc" || true
press C-c
if wait_for "Hit any key to return to system"; then
  kill -s TERM "$(velmor_pid)"
  expect_eq "Ctrl+C prompt, TERM: status" 143 "$(wait_status 5)"
  expect_terminal_restored
fi

# A loop of runs with answers from files: one Ctrl+C stops the loop, because
# the run it reaches dies of it. The third run's answers come through a named
# pipe, so the Ctrl+C comes while that run certainly holds them: the first two
# runs read all twelve from a file, the third gets five and waits for the
# sixth. (A Ctrl+C that landed while bash had forked a run but not yet started
# it would be lost by bash itself, whatever the program; the signal after a
# run's last answer is the business of test_signals_redirected.sh. A
# sanitizer's leak check at exit holds signals back while it runs, and is off
# here.)
cp "$WORK/answers.txt" "$WORK/answers.1"
cp "$WORK/answers.txt" "$WORK/answers.2"
for try in 1 2 3; do
  label="loop of redirected runs, try $try"
  rm -f "$WORK/loop.at" "$WORK/answers.3"
  mkfifo "$WORK/answers.3"
  ( { head -n 5 "$WORK/answers.txt"; sleep 20; } > "$WORK/answers.3" ) 2> /dev/null &
  feeder=$!
  restart 'export ASAN_OPTIONS=detect_leaks=0; for i in $(seq 3000); do echo $i > loop.at; "'"$VELMOR"'" < answers.$i > /dev/null; done; echo "loop ran on to $i"'
  for _ in $(seq 400); do [ "$(cat "$WORK/loop.at" 2> /dev/null)" = 3 ] && break; sleep 0.02; done
  expect_eq "$label: two runs done" 3 "$(cat "$WORK/loop.at" 2> /dev/null)"
  # The third run is started and has read its five answers (a run reads nothing
  # else here): it waits for the sixth.
  five=$(head -n 5 "$WORK/answers.txt" | wc -c)
  for _ in $(seq 200); do
    pid=$(velmor_pid)
    [ -n "$pid" ] && [ "$(sed -n 's/^rchar: //p' "/proc/$pid/io" 2> /dev/null)" -ge "$five" ] 2> /dev/null &&
      break
    sleep 0.02
  done
  press C-c
  expect_eq "$label: status" 130 "$(wait_status 10)"
  screen | grep -q "loop ran on" && fail "$label: the loop went on"
  pkill -P "$feeder" 2> /dev/null; kill "$feeder" 2> /dev/null; wait "$feeder" 2> /dev/null
done
# A loop that went on is ended with its session; none of its runs may linger
# into the next test, which finds its process by the folder.
tm kill-session -t "$SESSION" 2>/dev/null
for _ in $(seq 100); do [ -z "$(velmor_pid)" ] && break; sleep 0.05; done

# The same signals while a piped answer is awaited, with no terminal at all:
# the read ends, "*Break*" ends the output, the page holds its first 3 lines.
# The program runs in a session of its own, so that nothing it does with the
# signal can reach this script.
mkfifo "$WORK/pipe"
for signal in TERM HUP INT; do
  label="SIG$signal with piped answers"
  rm -f "$WORK/wtools/index.htm" "$WORK/pipe.status" "$WORK/pipe.out"
  (cd "$WORK" && setsid -w "$VELMOR" < pipe > pipe.out 2>&1; echo $? > pipe.status) 2>/dev/null &
  exec 7> "$WORK/pipe"
  printf '%s\n' "${ANSWERS[0]}" >&7
  for _ in $(seq 100); do grep -q "Keyword 1? " "$WORK/pipe.out" 2>/dev/null && break; sleep 0.05; done
  pid=$(velmor_pid)
  [ -n "$pid" ] && kill -s "$signal" "$pid"
  for _ in $(seq 100); do [ -s "$WORK/pipe.status" ] && break; sleep 0.05; done
  exec 7>&-
  wait
  case $signal in TERM) want=143 ;; HUP) want=129 ;; INT) want=130 ;; esac
  expect_eq "$label: status" "$want" "$(cat "$WORK/pipe.status" 2>/dev/null)"
  expect_eq "$label: output end" "Keyword 1? *Break*" "$(tail -n 1 "$WORK/pipe.out")"
  cmp -s "$WORK/wtools/index.htm" <(page_lines 3) || fail "$label: the page does not hold its first 3 lines"
done

# A terminal that is not drained: output stopped with Ctrl+S (the answers come
# through a pipe, so the terminal keeps its flow control) while the screens
# are drawn. The write waits; SIGTERM ends it and the process at once, though
# nothing more can reach the terminal; SIGQUIT's handler gives the terminal its
# modes back without waiting for it, and the process dies of it. Ctrl+Q lets
# the shell go on.
mkfifo "$WORK/pipe.in"
for signal in TERM QUIT; do
  label="stalled terminal, SIG$signal"
  restart 'ulimit -c 0; "'"$VELMOR"'" < pipe.in'
  exec 7> "$WORK/pipe.in"
  if wait_for "${PROMPTS[0]}"; then
    press C-s
    # Nothing shows that the terminal has stopped its output, nor that the
    # program's write then waits: each pause gives one of them time to happen
    # (no key follows either).
    sleep 0.2
    for _ in $(seq 50); do printf '%s\n' "${ANSWERS[@]:0:5}" >&7; done
    sleep 0.5
    pid=$(velmor_pid)
    if [ -n "$pid" ]; then
      kill -s "$signal" "$pid"
      for _ in $(seq 40); do [ -e "/proc/$pid" ] || break; sleep 0.05; done
      [ -e "/proc/$pid" ] && [ "$(readlink "/proc/$pid/cwd")" = "$WORK" ] &&
        fail "$label: still running 2 s after the signal"
    else
      fail "$label: no process"
    fi
    press C-q
    expect_eq "$label: status" "$((128 + $(kill -l "$signal")))" "$(wait_status 5)"
    expect_terminal_restored
  fi
  exec 7>&-
done

# The other signals that end a process by default: the terminal comes back,
# then the process ends by the signal itself.
for signal in QUIT USR1 USR2 ALRM XCPU VTALRM PROF SYS TRAP PWR IO STKFLT RTMIN RTMAX; do
  label="SIG$signal at the title"
  restart 'ulimit -c 0; "'"$VELMOR"'"'
  wait_for "${PROMPTS[0]}" || continue
  type_text "abc"; wait_for "${PROMPTS[0]}abc" || true
  pid=$(velmor_pid)
  [ -n "$pid" ] || { fail "$label: no process"; continue; }
  # What the crash path writes: the cursor's shape comes back with the rest
  # (tmux tells no style, so its default is asked for). The copy holds what the
  # pane gets from the moment copy_output returns.
  copy_output
  kill -s "$signal" "$pid"
  expect_eq "$label: status" "$((128 + $(kill -l "$signal")))" "$(wait_status)"
  expect_terminal_restored
  for _ in $(seq 40); do grep -q $'\e\[0 q' "$WORK/sent" 2>/dev/null && break; sleep 0.05; done
  grep -q $'\e\[0 q' "$WORK/sent" 2>/dev/null || fail "$label: the cursor's shape was not given back"
done

# A resize while an answer is typed: smaller (part of the screen is cut away),
# larger, and back. The screen keeps its size; the terminal shows all of it
# again once it is large enough, and the answer holds every character typed.
# The keys are typed once the terminal has the new size.
restart '"'"$VELMOR"'"'
reach_screen 2 || finish
type_text "abc"; wait_for "Keyword 1? abc" || true
resize_to 40 15
type_text "def"; wait_for "Keyword 1? abcdef" || true
resize_to 100 30
type_text "ghi"; wait_for "Keyword 1? abcdefghi" || true
resize_to 80 25
type_text "jkl"
wait_for "Keyword 1? abcdefghijkl" || true
expect_eq "resized: row 1" "" "$(row 1)"
expect_eq "resized: row 2" "Please input 4 keywords for search engines that describe your page" "$(row 2)"
expect_eq "resized: row 3" "" "$(row 3)"
expect_eq "resized: row 4" "Keyword 1? abcdefghijkl" "$(row 4)"
expect_eq "resized: rows below" "" "$(screen | sed -n '5,25p' | tr -d ' \n')"
expect_eq "resized: cursor" "3 23 1" "$(cursor)"
press Enter
for (( q = 2; q < 12; q++ )); do answer "$q" || break; done
expect_eq "resized: status" 0 "$(wait_status)"
sed 's/k1,k2/abcdefghijkl,k2/' "$REFERENCE" > "$WORK/resized.htm"
cmp -s "$WORK/wtools/index.htm" "$WORK/resized.htm" || fail "resized: the page does not hold the typed keyword"
expect_terminal_restored

finish
