#!/usr/bin/env bash
# Standard output that cannot take what is written, and the status it gives:
#  - --help and --version with standard output closed: status 1, one line on
#    standard error;
#  - a transcript into a full device (/dev/full): the run ends with 61, and the
#    report goes to standard error, with answers from a file and from a pipe;
#  - a transcript whose reader has gone (EPIPE), before the run starts or after
#    the first line: the transcript stops, the page is whole, status 0.
source "$(dirname "$0")/lib.sh"
cd "$WORK"

# --- Options with standard output closed ----------------------------------------
for option in --help --version; do
  label="$option >&-"
  what=usage
  [ "$option" = --version ] && what=version
  "$VELMOR" "$option" < /dev/null >&- 2> err.txt
  expect_eq "$label: status" 1 $?
  expect_eq "$label: standard error" \
    "velmor: the $what could not be written to standard output: Bad file descriptor" "$(cat err.txt)"
  [ -e wtools/index.htm ] && fail "$label: a page was written"
done

# --- A transcript into a full device ----------------------------------------------
if [ -c /dev/full ]; then
  # Answers from a file: the transcript is written at the end, when the page
  # is closed (step 0350). Answers from a pipe: before the first answer is
  # read (step 0058), when the page holds its first two lines.
  FULL_CASES=("file|0350|$FIXTURES/typical.htm" "pipe|0058|two-lines.htm")
  printf '<HTML>\r\n<HEAD>\r\n' > two-lines.htm
  for row in "${FULL_CASES[@]}"; do
    IFS='|' read -r source step page <<< "$row"
    label="transcript into /dev/full, answers from a $source"
    rm -f wtools/index.htm
    if [ "$source" = file ]; then
      "$VELMOR" < "$FIXTURES/typical.answers" > /dev/full 2> err.txt
    else
      cat "$FIXTURES/typical.answers" | "$VELMOR" > /dev/full 2> err.txt
    fi
    expect_eq "$label: status" 61 $?
    expect_eq "$label: report" "$(printf '\r\nDisk full in module VELMOR   at address XXXX:%s\r' "$step")" \
      "$(sed -E 's/address [0-9A-F]{4}:/address XXXX:/' err.txt)"
    cmp -s wtools/index.htm "$page" || fail "$label: the page is not [$page]: $(head -c 80 wtools/index.htm | cat -v)"
  done
else
  NO_FULL_DEVICE=1
fi

# --- A transcript whose reader has gone ---------------------------------------------
# The pipe's reading end is closed before the run starts (nothing can write to
# it), or its reader takes the first line and goes.
label="transcript reader gone before the start"
rm -f wtools/index.htm
with_reader_gone "$VELMOR" < "$FIXTURES/typical.answers" 2> err.txt
expect_eq "$label: status" 0 $?
expect_eq "$label: standard error" "" "$(cat err.txt)"
cmp -s wtools/index.htm "$FIXTURES/typical.htm" || fail "$label: the page is not whole"
label="transcript reader gone after the first line"
rm -f wtools/index.htm
# Each answer read from the pipe makes the run write its transcript first.
cat "$FIXTURES/typical.answers" | "$VELMOR" 2> err.txt | head -n 1 > /dev/null
statuses=("${PIPESTATUS[@]}")
expect_eq "$label: status" 0 "${statuses[1]}"
expect_eq "$label: standard error" "" "$(cat err.txt)"
cmp -s wtools/index.htm "$FIXTURES/typical.htm" || fail "$label: the page is not whole"

[ -n "${NO_FULL_DEVICE:-}" ] && [ "$FAILURES" -eq 0 ] && skip "no /dev/full: a full transcript is not tried"
finish
