#!/usr/bin/env bash
# Interrupting signals in runs without a terminal, where a write or a read may
# wait for ever:
#  - standard output a pipe nobody reads, with the answers all read ahead from
#    a file: SIGTERM, SIGINT or SIGHUP ends the waiting write, the run ends as
#    that interruption (the page holds the groups written so far) and the
#    process dies of the signal within a moment;
#  - the page a named pipe whose reader stalls, so that the last block waits
#    after the last answer was read: the signal ends that wait and the process
#    dies of it (a signal after the last key is not lost);
#  - standard input /dev/zero, which never ends a line: one signal stops it.
# Every run is in a session of its own (no terminal), and must not spin while
# it ends.
source "$(dirname "$0")/lib.sh"
cd "$WORK"
export LC_ALL=C

ANSWERS=("My page" k1 k2 k3 k4)
# The page's first five lines: the title's group and the keywords' group.
mkdir reference reference/wtools
printf '%s\n' "${ANSWERS[@]}" white blue n g l o e > reference/answers.txt
(cd reference && "$VELMOR" < answers.txt > /dev/null) || fail "the reference run failed"
head -n 5 reference/wtools/index.htm > five-lines.htm

# Waits for the run's status file and sets STATUS; fails (and ends the run)
# when it is not there within 3 s.
wait_status_file() {  # label file
  STATUS=none
  for _ in $(seq 60); do [ -s "$2" ] && { STATUS=$(cat "$2"); return; }; sleep 0.05; done
  fail "$1: the process did not end within 3 s"
  [ -n "$pid" ] && kill -KILL "$pid"
}
status_of() { case $1 in TERM) echo 143 ;; HUP) echo 129 ;; INT) echo 130 ;; esac; }

# Standard output a pipe that nobody reads: the keywords, then a refused colour
# over and over, so that the transcript outgrows the pipe and its write waits.
{ printf '%s\n' "${ANSWERS[@]}"; for _ in $(seq 3000); do echo red,blue; done; } > redo.txt
mkfifo stalled
for signal in TERM INT HUP; do
  label="SIG$signal, output nobody reads"
  rm -f wtools/index.htm status
  exec 8<> stalled  # holds both ends: the pipe stays open and is never read
  (setsid -w "$VELMOR" < redo.txt > stalled; echo $? > status) 2> /dev/null &
  sleep 0.5
  pid=$(velmor_pid)
  if [ -z "$pid" ]; then fail "$label: no process"; exec 8>&-; wait; continue; fi
  expect_eq "$label: still writing" "" "$(cat status 2>/dev/null)"
  kill -s "$signal" "$pid"
  wait_status_file "$label" status
  expect_eq "$label: status" "$(status_of $signal)" "$STATUS"
  exec 8>&-
  wait
  cmp -s wtools/index.htm five-lines.htm || fail "$label: the page does not hold its first 5 lines"
done

# The page a named pipe of 4096 bytes whose reader opens it and then reads
# nothing: the long answers make a page of more than 4096 bytes, so the last
# block, written after the last answer, waits.
if command -v python3 > /dev/null; then
  long=$(printf 'x%.0s' $(seq 250))
  for _ in $(seq 12); do echo "$long"; done > long.txt
  for signal in TERM INT; do
    label="SIG$signal, page a stalled pipe"
    rm -f wtools/index.htm status reader.ready
    mkfifo wtools/index.htm
    python3 -c '
import fcntl, os, sys, time
fd = os.open("wtools/index.htm", os.O_RDONLY | os.O_NONBLOCK)
fcntl.fcntl(fd, 1031, 4096)  # F_SETPIPE_SZ
open("reader.ready", "w").close()
time.sleep(30)
' 2> /dev/null &
    reader=$!
    for _ in $(seq 100); do [ -e reader.ready ] && break; sleep 0.02; done
    (setsid -w "$VELMOR" < long.txt > out.txt; echo $? > status) 2> /dev/null &
    sleep 0.5
    pid=$(velmor_pid)
    if [ -z "$pid" ]; then fail "$label: no process"; kill "$reader"; wait; continue; fi
    expect_eq "$label: waiting for the reader" "" "$(cat status 2>/dev/null)"
    kill -s "$signal" "$pid"
    wait_status_file "$label" status
  expect_eq "$label: status" "$(status_of $signal)" "$STATUS"
    kill "$reader" 2> /dev/null
    wait 2> /dev/null
    # Every answer was read: the transcript ends with the last one.
    expect_eq "$label: transcript" "$(printf 'Email address? ? %s\r' "$long")" "$(tail -n 1 out.txt)"
  done
  rm -f wtools/index.htm
else
  # The pipe's size is set by fcntl, which the shell cannot call.
  NO_PYTHON=1
fi

# Standard input /dev/zero never ends a line; a signal stops the run at once.
for signal in TERM INT; do
  label="SIG$signal, input /dev/zero"
  rm -f wtools/index.htm status
  (setsid -w "$VELMOR" < /dev/zero > out.txt; echo $? > status) 2> /dev/null &
  sleep 0.3
  pid=$(velmor_pid)
  [ -n "$pid" ] || { fail "$label: no process"; wait; continue; }
  kill -s "$signal" "$pid"
  wait_status_file "$label" status
  expect_eq "$label: status" "$(status_of $signal)" "$STATUS"
  wait
  expect_eq "$label: page" "$(printf '<HTML>\r\n<HEAD>\r')" "$(cat wtools/index.htm)"
done

[ -n "${NO_PYTHON:-}" ] && [ "$FAILURES" -eq 0 ] && skip "python3 not found: the stalled page pipe is not tried"
finish
