#!/usr/bin/env bash
# BENCHMARKS.md tells what a run costs: the tests its budgets name are tests of
# the tree, and its table of the system calls of a redirected run is the count
# the program makes now, so that a change of the calls cannot leave it behind.
source "$(dirname "$0")/lib.sh"
SOURCE=$(cd "$(dirname "$0")/../.." && pwd)
BENCHMARKS=$SOURCE/BENCHMARKS.md

# Every Suite.Name the Budgets section quotes is defined in tests/.
mapfile -t named < <(sed -n '/^## Budgets/,$p' "$BENCHMARKS" |
  grep -oE '`[A-Z][A-Za-z0-9]+\.[A-Z][A-Za-z0-9]+`' | tr -d '`' | sort -u)
[ "${#named[@]}" -ge 5 ] || fail "the budgets name only ${#named[@]} tests"
for test in "${named[@]}"; do
  suite=${test%%.*} name=${test#*.}
  grep -rqE "TEST(_F)?\($suite, *$name\)" "$SOURCE/tests" ||
    fail "BENCHMARKS.md names the test $test, which the tests do not define"
done

# The recorded total of strace -f -c for a run over an existing page.
command -v strace > /dev/null || { finish; exit; }
grep -qa __asan_init "$VELMOR" && { finish; exit; }
cd "$WORK"
cp "$FIXTURES/typical.htm" wtools/index.htm
strace -f -c -o counts.txt "$VELMOR" < "$FIXTURES/typical.answers" > /dev/null
made=$(awk '$NF == "total" { print $4 }' counts.txt)
recorded=$(sed -n 's/^| \*\*total\*\* | \*\*\([0-9]*\)\*\*.*/\1/p' "$BENCHMARKS" | head -1)
expect_eq "system calls of a redirected run, recorded in BENCHMARKS.md and made" "$made" "$recorded"
finish
