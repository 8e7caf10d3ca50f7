#!/usr/bin/env bash
# A run that may hold no descriptor beyond its standard ones (ulimit -n 3)
# cannot open drive C: itself. That is "Too many files" (67), reported at the
# open of the page, before any question; not "Path not found", which would
# send the user to make a folder that is there. Nothing is created, and an old
# page keeps its content.
source "$(dirname "$0")/lib.sh"
export LC_ALL=C

# A build whose loader must open shared libraries (a sanitizer's runtime)
# cannot start at all with no descriptor to spare.
bash -c 'ulimit -n 3; exec "$0" --version' "$VELMOR" > /dev/null 2>&1 ||
  skip "this build cannot start with three descriptors (its loader opens shared libraries)"

run_limited() {  # label old-page(yes/no)
  local drive="$WORK/$1"
  mkdir -p "$drive/wtools"
  [ "$2" = yes ] && printf 'old page' > "$drive/wtools/index.htm"
  (cd "$drive" && bash -c 'ulimit -n 3; exec "$0"' "$VELMOR" \
    < "$FIXTURES/typical.answers" > "$WORK/out.txt" 2> "$WORK/err.txt")
  expect_eq "$1: exit code" 67 "$?"
  grep -q "Please input" "$WORK/out.txt" && fail "$1: a question was asked"
  last=$(tail -n 1 "$WORK/out.txt")
  [[ $last =~ ^"Too many files in module VELMOR   at address "[0-9A-F]{4}:[0-9A-F]{4}$'\r'$ ]] ||
    fail "$1: the report is [$last]"
  [ -s "$WORK/err.txt" ] && fail "$1: standard error: $(head -c 300 "$WORK/err.txt")"
  if [ "$2" = yes ]; then
    expect_eq "$1: the old page" "old page" "$(cat "$drive/wtools/index.htm")"
  else
    expect_eq "$1: nothing created" "" "$(ls -A "$drive/wtools")"
  fi
}

run_limited "no page yet" no
run_limited "an old page" yes

finish
