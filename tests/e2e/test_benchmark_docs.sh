#!/usr/bin/env bash
# BENCHMARKS.md tells what a run costs: the tests it names are tests of the tree, and
# its lists of the system calls of a redirected run (velmor's own, in order, and what a
# first run makes more) hold as many calls as the program makes now, so that a call
# added or taken away cannot leave them behind. The C runtime's start-up, before the
# program's first look at a standard descriptor, is the C library's and is not
# counted, nor the allocator's calls (brk, mmap, munmap): a different C library
# changes those, not the program.
source "$(dirname "$0")/lib.sh"
SOURCE=$(cd "$(dirname "$0")/../.." && pwd)
BENCHMARKS=$SOURCE/BENCHMARKS.md

# Every Suite.Name it quotes is defined in tests/.
mapfile -t named < <(grep -oE '`[A-Z][A-Za-z0-9]+\.[A-Z][A-Za-z0-9]+`' "$BENCHMARKS" |
  tr -d '`' | sort -u)
[ "${#named[@]}" -ge 5 ] || fail "BENCHMARKS.md names only ${#named[@]} tests"
for test in "${named[@]}"; do
  suite=${test%%.*} name=${test#*.}
  grep -rqE "TEST(_F|_P)?\($suite, *$name\)" "$SOURCE/tests" ||
    fail "BENCHMARKS.md names the test $test, which the tests do not define"
done

if ! command -v strace > /dev/null; then
  [ "$FAILURES" -gt 0 ] && finish
  skip "no strace here to count the calls"
fi
if grep -qa __asan_init "$VELMOR"; then
  [ "$FAILURES" -gt 0 ] && finish
  skip "the program is built with a sanitizer (its runtime makes calls of its own)"
fi

# listed HEADING: the calls of the table under that heading (its rows' first column).
listed() {
  sed -n "/^### $1/,/^##/p" "$BENCHMARKS" | sed 1d |
    awk -F'|' '$2 ~ /^ *[0-9]+ *$/ { s += $2; rows++ } END { print (rows ? s : "none") }'
}
# made: the program's own calls in a redirected run, exit_group included, in $WORK.
made() {
  strace -f -qq -o trace.txt "$VELMOR" < "$FIXTURES/typical.answers" > out.txt
  awk '/^[0-9]+ +[a-z_0-9]+\(/ {
         if (!own && $0 ~ /^[0-9]+ +(fcntl|ioctl|read|write|fstat|newfstatat|statx|close|dup[23]?|lseek|p?poll)\((\[\{fd=)?[012][,)}]/) own = 1
         if (own && $0 !~ /^[0-9]+ +(brk|mmap|munmap|mremap)\(/) ++n }
       END { print n + 0 }' trace.txt
}
cd "$WORK"
cp "$FIXTURES/typical.htm" wtools/index.htm
run=$(made)
cmp -s wtools/index.htm "$FIXTURES/typical.htm" || fail "the page of the run over a page"
rm wtools/index.htm
first=$(made)
cmp -s wtools/index.htm "$FIXTURES/typical.htm" || fail "the page of a first run"
expect_eq "velmor's own calls of a redirected run, listed in BENCHMARKS.md and made" \
  "$(listed "Every system call of a redirected run")" "$run"
expect_eq "the calls a first run makes more, listed in BENCHMARKS.md and made" \
  "$(listed "What a first run makes more")" "$((first - run))"
finish
