#!/usr/bin/env bash
# Runs under address-space (ulimit -v) and data-size (ulimit -d) limits over a
# range of values, with the typical answers, with answers whose transcript
# grows large (a refused colour, three thousand times) and with a long answer. Every run that gets to
# start ends in one of these ways, never by an abort or a signal:
#  - complete (0), the page the answers make;
#  - the start-up failure (1): "Out of memory" between two line ends and
#    nothing else, no page;
#  - error 7 (7): its report as the transcript's last line, the page holding
#    whole lines of what the answers make.
# Below some limit the C library itself cannot start the program; such a
# limit is known by `velmor --version` printing nothing under it either. What
# the run holds does not grow with its input (the transcript is written out in
# blocks of a bounded size), so the limits between "cannot start" and
# "complete" that end as error 7 are few, or none: the scan must reach both
# ends, and every run between them must end in one of the ways above.
# A few of the limits are also run with a terminal (tmux): it is restored.
source "$(dirname "$0")/lib.sh"
cd "$WORK"
# A sanitizer's runtime reserves far more address space than any limit here.
grep -qa __asan_init "$VELMOR" && skip "the program is built with a sanitizer"
export LC_ALL=C

{ echo "My page"; printf 'k%s\n' 1 2 3 4; for _ in $(seq 3000); do echo red,blue; done
  printf '%s\n' white blue n g l o e; } > redo.txt
cp "$FIXTURES/typical.answers" typical.txt
# Answers past the file's first block (16 KiB), so that it is read on in larger
# ones where memory allows.
{ head -c 100000 /dev/zero | tr '\0' a; printf '\n%s' k1 k2 k3 k4 white blue n g l o e; echo; } > long.txt
mkdir reference reference/wtools
for input in typical redo long; do
  (cd reference && "$VELMOR" < "../$input.txt" > /dev/null && mv wtools/index.htm "../$input.htm") ||
    fail "the reference run of $input failed"
done

# Whether the page is the expected page's first lines, whole.
whole_lines_of() {  # page expected
  local size
  size=$(wc -c < "$1")
  [ "$size" -eq 0 ] && return 0
  cmp -s "$1" <(head -c "$size" "$2") || return 1
  [ "$(tail -c 2 "$1" | od -An -c | tr -d ' ')" = '\r\n' ]
}

ERROR_7=0
STARTUP=0
NOT_STARTED=0
COMPLETE=0
declare -A COMPLETED
for input in typical redo long; do
  for limit in $(seq -f 'd:%g' 200 20 1400) $(seq -f 'v:%g' 1000 50 4000); do
    IFS=: read -r kind value <<< "$limit"
    label="$input, ulimit -$kind $value"
    rm -f wtools/index.htm
    # (The shell's own note of a signal is kept off this script's output.)
    (setsid -w bash -c "ulimit -$kind $value; exec \"$VELMOR\"" < "$input.txt" > out.txt 2> err.txt; exit $?) 2> /dev/null
    status=$?
    case $status in
      0)
        COMPLETE=$((COMPLETE + 1))
        COMPLETED[$input,$limit]=1
        cmp -s wtools/index.htm "$input.htm" || fail "$label: complete, but the page differs" ;;
      1)
        STARTUP=$((STARTUP + 1))
        expect_eq "$label: start-up failure" "$(printf '\r\nOut of memory\r')" "$(cat out.txt)"
        [ -e wtools/index.htm ] && fail "$label: the start-up failure made a page" ;;
      7)
        ERROR_7=$((ERROR_7 + 1))
        tail -n 1 out.txt | grep -qE $'^Out of memory in module VELMOR   at address [0-9A-F]{4}:[0-9A-F]{4}\r$' ||
          fail "$label: no report as the last line: $(tail -n 1 out.txt | cat -v)"
        [ -e wtools/index.htm ] && ! whole_lines_of wtools/index.htm "$input.htm" &&
          fail "$label: the page is not whole lines of the answers' page"
        [ -s err.txt ] && fail "$label: standard error: $(head -c 200 err.txt)" ;;
      *)
        # The program did not start if it showed nothing, made no page, and
        # cannot even show its version under the same limit.
        version=$(setsid -w bash -c "ulimit -$kind $value; exec \"$VELMOR\" --version" < /dev/null 2> /dev/null)
        if [ -s out.txt ] || [ -e wtools/index.htm ] || [ -n "$version" ]; then
          fail "$label: status $status: $(head -c 200 err.txt) $(tail -c 100 out.txt | cat -v)"
        else
          NOT_STARTED=$((NOT_STARTED + 1))
        fi ;;
    esac
  done
done
echo "error 7: $ERROR_7 runs, start-up failure: $STARTUP runs, not started: $NOT_STARTED runs," \
  "complete: $COMPLETE runs"
[ "$NOT_STARTED" -gt 0 ] && [ "$COMPLETE" -gt 0 ] ||
  fail "the limits did not reach from a run that cannot start to a complete one"
# The larger blocks of a long file are for speed only: memory too short for
# them never takes what the end of the run needs, so the long answers complete
# wherever the typical ones do.
for limit in $(seq -f 'd:%g' 200 20 1400) $(seq -f 'v:%g' 1000 50 4000); do
  [ -n "${COMPLETED[typical,$limit]:-}" ] && [ -z "${COMPLETED[long,$limit]:-}" ] &&
    fail "long answers, ulimit -${limit/:/ }: not complete where the typical answers are"
done

# With a terminal: the screen is drawn, and every end gives the terminal back.
for value in 280 320 360 400; do
  label="terminal, ulimit -d $value"
  tm kill-session -t "$SESSION" 2>/dev/null
  rm -f "$WORK/status" "$WORK/stty."* wtools/index.htm
  SESSION="velmor-memory-$$-$value"
  start_in_tmux "bash -c 'ulimit -d $value; exec \"$VELMOR\"' < redo.txt > out.txt"
  status=$(wait_status 20)
  case $status in
    0 | 7) ;;
    *) fail "$label: status $status" ;;
  esac
  expect_terminal_restored
done

# On a terminal too, what the run holds does not grow with its input: the bells
# of a long answer from a file (one for every 16 bytes past the line's limit)
# are drawn as the file is read, not all kept until the end.
{ head -c 10000000 /dev/zero | tr '\0' a; printf '\n%s' k1 k2 k3 k4 white blue n g l o e; echo; } > long.txt
(cd reference && "$VELMOR" < ../long.txt > /dev/null && mv wtools/index.htm ../long.htm) ||
  fail "the reference run of the long answer failed"
tm kill-session -t "$SESSION" 2>/dev/null
rm -f "$WORK/status" "$WORK/stty."* wtools/index.htm
SESSION="velmor-memory-$$-long"
start_in_tmux "bash -c 'ulimit -d 1500; exec \"$VELMOR\"' < long.txt"
expect_eq "a long answer on a terminal, ulimit -d 1500: status" 0 "$(wait_status 30)"
cmp -s wtools/index.htm long.htm || fail "a long answer on a terminal: the page differs"
expect_terminal_restored

finish
