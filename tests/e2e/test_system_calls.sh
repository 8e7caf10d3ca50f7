#!/usr/bin/env bash
# The system calls of whole runs, counted under strace: a run with its answers from a
# file (an old page there, and no page yet) makes only the calls its job needs, and no
# more than the figures BENCHMARKS.md lists call by call; a count that grows fails here.
# A batch run touches no terminal: none of its calls names one.
source "$(dirname "$0")/lib.sh"
command -v strace > /dev/null || skip "no strace here"
grep -qa __asan_init "$VELMOR" && skip "the program is built with a sanitizer (its runtime makes calls of its own)"
cd "$WORK"
mkdir -p wtools
cp "$FIXTURES/typical.answers" answers.txt

# calls_of LABEL: runs the program under strace with the answers, output to /dev/null,
# and prints the number of system calls it made (exit_group among them).
calls_of() {
  strace -f -qq -o trace.txt "$VELMOR" < answers.txt > /dev/null
  grep -cvE '^\+\+\+|^---' trace.txt
}

printf 'old page\r\n' > wtools/index.htm
old=$(calls_of)
cmp -s wtools/index.htm "$FIXTURES/typical.htm" || fail "the page with an old one there"
rm wtools/index.htm
first=$(calls_of)
cmp -s wtools/index.htm "$FIXTURES/typical.htm" || fail "the page made anew"
echo "system calls: $old with an old page, $first with no page yet"
[ "$old" -le 45 ] || fail "a run over an old page made $old system calls, more than 45"
[ "$first" -le 55 ] || fail "a first run made $first system calls, more than 55"

# No terminal is opened, asked or written by a batch run.
strace -f -qq -o trace.txt "$VELMOR" < answers.txt > /dev/null
grep -E '/dev/tty|/dev/pts|TCSETS|TIOCGWINSZ' trace.txt && fail "a batch run touched a terminal"
finish
