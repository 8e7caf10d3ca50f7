#!/usr/bin/env bash
# Two runs at once on one page file, end to end. The first run holds its page
# from the open to the close: a second run started meanwhile ends at its open
# with "Permission denied" (70) and leaves the page as the first run has it;
# the first run then writes its page whole. A page that is a link to /dev/null
# is shared: both runs end normally.
source "$(dirname "$0")/lib.sh"
export LC_ALL=C

# Answers of 255 characters each, so that the first block of the page (512
# bytes) is written after the first few answers.
long="$WORK/long.answers"
for letter in t k l m n b c o p q r e; do printf "%0255d\n" 0 | tr 0 "$letter"; done > "$long"
mkdir -p "$WORK/solo/wtools"
(cd "$WORK/solo" && "$VELMOR" < "$long" > /dev/null) || fail "a run alone did not end normally"
PAGE="$WORK/solo/wtools/index.htm"

# The first run, fed its answers through a named pipe held open on descriptor 3.
start_first() {  # drive
  rm -f "$WORK/answers.pipe" "$WORK/first.status"
  mkfifo "$WORK/answers.pipe"
  (cd "$1" && timeout 20 "$VELMOR" < "$WORK/answers.pipe" > "$WORK/first.out" 2>&1
   echo $? > "$WORK/first.status") &
  FIRST=$!
  exec 3> "$WORK/answers.pipe"
}
finish_first() {  # label
  tail -n +7 "$long" >&3
  exec 3>&-
  wait "$FIRST"
  expect_eq "$1: the first run's exit code" 0 "$(cat "$WORK/first.status")"
}
# Until the first run shows a question and waits for its answer.
wait_for_question() {  # label prompt
  for _ in $(seq 200); do
    grep -qF -- "$2" "$WORK/first.out" 2> /dev/null && return 0
    sleep 0.05
  done
  fail "$1: the first run did not ask [$2]"
}
# The second run, with other answers, all at once.
second_run() {  # label drive status
  (cd "$2" && timeout 10 "$VELMOR" < "$FIXTURES/typical.answers" > "$WORK/second.out" 2> "$WORK/second.err")
  expect_eq "$1: the second run's exit code" "$3" "$?"
  [ -s "$WORK/second.err" ] && fail "$1: standard error: $(head -c 300 "$WORK/second.err")"
}

for old in yes no; do
  label="a page held by another run (old page: $old)"
  drive="$WORK/held-$old"
  mkdir -p "$drive/wtools"
  [ "$old" = yes ] && printf 'old page' > "$drive/wtools/index.htm"
  start_first "$drive"
  head -n 6 "$long" >&3
  wait_for_question "$label" "Text color?"
  size=$(stat -c %s "$drive/wtools/index.htm")
  [ "$size" -ge 512 ] || fail "$label: the first run has not written its first block ($size bytes)"
  cp "$drive/wtools/index.htm" "$WORK/held.htm"

  second_run "$label" "$drive" 70
  last=$(tail -n 1 "$WORK/second.out")
  [[ $last =~ ^"Permission denied in module VELMOR   at address "[0-9A-F]{4}:[0-9A-F]{4}$'\r'$ ]] ||
    fail "$label: the second run's report is [$last]"
  grep -q 'Title' "$WORK/second.out" && fail "$label: the second run asked a question"
  cmp -s "$drive/wtools/index.htm" "$WORK/held.htm" || fail "$label: the second run touched the held page"

  finish_first "$label"
  cmp -s "$drive/wtools/index.htm" "$PAGE" || fail "$label: the first run's page is not whole"
done

# A page that is a link to /dev/null is never locked.
label="a page linked to /dev/null"
drive="$WORK/null"
mkdir -p "$drive/wtools"
ln -s /dev/null "$drive/wtools/index.htm"
start_first "$drive"
head -n 6 "$long" >&3
wait_for_question "$label" "Text color?"
second_run "$label" "$drive" 0
finish_first "$label"
expect_eq "$label: the link stays" "/dev/null" "$(readlink "$drive/wtools/index.htm")"

finish
