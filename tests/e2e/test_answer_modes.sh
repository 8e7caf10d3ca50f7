#!/usr/bin/env bash
# The answer modes of the built program: --answers-of PAGE prints a page's
# answers, from which a run writes the same page again; --check says what a run
# makes of an answers file. Neither opens anything but PAGE, writes a file or
# touches the terminal: checked under strace in a folder without wtools, and in
# a tmux pane whose screen and modes must stay as they were.
source "$(dirname "$0")/lib.sh"
SOURCE=$(cd "$(dirname "$0")/../.." && pwd)
EXAMPLE=$SOURCE/examples/answers.txt
cd "$WORK"
export LC_ALL=C

# A page that a run wrote, and a folder without wtools to read it in.
"$VELMOR" < "$EXAMPLE" > /dev/null
expect_eq "example run: status" 0 $?
mkdir bare
cp wtools/index.htm bare/page.htm
cd bare

# traced LABEL ARG...: the program under strace (when there is one), its
# standard input from in.txt, standard output and error into out.txt and
# err.txt, the status into status.txt. What it opened, made, cut, removed,
# renamed or asked of a terminal is left in calls.txt: with nothing opened for
# writing, nothing but standard output and error can be written.
traced() {
  local label=$1
  shift
  if [ -n "$STRACE" ]; then
    # (A sanitizer's leak check cannot run under strace; its runtime reads
    # /proc/self for itself.)
    ASAN_OPTIONS=detect_leaks=0 strace -f -qq -o ../trace.txt \
      -e trace=open,openat,creat,truncate,ftruncate,unlink,unlinkat,rename,renameat,renameat2,mkdir,mkdirat,ioctl \
      "$VELMOR" "$@" < ../in.txt > ../out.txt 2> ../err.txt
    echo $? > ../status.txt
    # The loader and the C library of a dynamically linked build open their
    # own files before main.
    grep -vE '/etc/ld\.so|/lib|/usr/lib|/proc/self/|^[0-9]+ \+\+\+ exited' ../trace.txt > ../calls.txt
  else
    "$VELMOR" "$@" < ../in.txt > ../out.txt 2> ../err.txt
    echo $? > ../status.txt
    : > ../calls.txt
  fi
}
STRACE=
command -v strace > /dev/null && STRACE=1

# --answers-of: the example's answers, as the example file holds them; only
# the page is opened.
: > ../in.txt
traced "--answers-of" --answers-of page.htm
expect_eq "--answers-of: status" 0 "$(cat ../status.txt)"
cmp -s ../out.txt "$EXAMPLE" || fail "--answers-of: the answers differ from the example's: $(head -c 200 ../out.txt | cat -v)"
expect_eq "--answers-of: standard error" "" "$(cat ../err.txt)"
# (The descriptor's number depends on what the caller left open.)
[ -n "$STRACE" ] && expect_eq "--answers-of: what it opened" \
  'openat(AT_FDCWD, "page.htm", O_RDONLY|O_NOCTTY|O_NONBLOCK|O_CLOEXEC) = N' \
  "$(sed -E 's/^[0-9]+ +//; s/= [0-9]+$/= N/' ../calls.txt)"

# --check of those answers: the whole page, one answer a line; nothing opened.
cp ../out.txt ../in.txt
traced "--check" --check
expect_eq "--check: status" 0 "$(cat ../status.txt)"
expect_eq "--check: lines" 13 "$(wc -l < ../out.txt)"
expect_eq "--check: verdict" "a run makes the whole page from these 12 lines, one answer a line" \
  "$(tail -n 1 ../out.txt)"
expect_eq "--check: standard error" "" "$(cat ../err.txt)"
expect_eq "--check: what it opened" "" "$(cat ../calls.txt)"

# A file with problems: status 1, each named with its line; still nothing opened.
printf 'Smith, John\ngardening\n' > ../in.txt
traced "--check of a short file" --check
expect_eq "--check of a short file: status" 1 "$(cat ../status.txt)"
grep -qF 'line 1: refused with "Redo from start"' ../out.txt || fail "--check of a short file: $(cat ../out.txt)"
grep -qF 'after line 2: the input ends with 1 answer of 12' ../out.txt || fail "--check of a short file: $(cat ../out.txt)"
expect_eq "--check of a short file: what it opened" "" "$(cat ../calls.txt)"

# Pages that cannot be read back: nothing on standard output, one line on
# standard error naming the page line, status 1.
head -n 13 page.htm > unfinished.htm
: > ../in.txt
REFUSALS=(
  "unfinished.htm|velmor: unfinished.htm: the page ends after page line 13: the run that wrote it ended before it was given the four links, so the page was not finished"
  "no-such-page.htm|velmor: no-such-page.htm cannot be read: No such file or directory"
  ".|velmor: . cannot be read: Is a directory"
  "$EXAMPLE|velmor: $EXAMPLE: page line 1 is not as VELMOR writes it (\"<HTML>\"), so VELMOR did not write the page"
)
for row in "${REFUSALS[@]}"; do
  IFS='|' read -r page want <<< "$row"
  traced "--answers-of $page" --answers-of "$page"
  expect_eq "--answers-of $page: status" 1 "$(cat ../status.txt)"
  expect_eq "--answers-of $page: standard output" "" "$(cat ../out.txt)"
  expect_eq "--answers-of $page: the line" "$want" "$(cat ../err.txt)"
done

# Usage errors of the new options: status 2, one line, nothing read.
for args in "--answers-of" "--answers-of page.htm extra" "--check answers.txt"; do
  read -r -a argv <<< "$args"
  traced "$args" "${argv[@]}"
  expect_eq "velmor $args: status" 2 "$(cat ../status.txt)"
  expect_eq "velmor $args: one line" 1 "$(wc -l < ../err.txt)"
  expect_eq "velmor $args: standard output" "" "$(cat ../out.txt)"
  expect_eq "velmor $args: what it opened" "" "$(cat ../calls.txt)"
done
# An empty page name is no page either.
traced "--answers-of ''" --answers-of ''
expect_eq "velmor --answers-of '': status" 2 "$(cat ../status.txt)"
grep -qF -- "--answers-of needs the page to read" ../err.txt ||
  fail "velmor --answers-of '': $(cat ../err.txt)"

# A standard output whose reader has gone (EPIPE) cannot take the answers or
# the report either: one line on standard error says so and the status is 1,
# as for a full device; the process is not ended by SIGPIPE without a word.
"$VELMOR" --answers-of page.htm > ../in.txt
for args in "--answers-of page.htm" "--check"; do
  read -r -a argv <<< "$args"
  with_reader_gone "$VELMOR" "${argv[@]}" < ../in.txt 2> ../err.txt
  expect_eq "velmor $args, reader gone: status" 1 $?
  expect_eq "velmor $args, reader gone: standard error" 1 "$(wc -l < ../err.txt)"
done

expect_eq "files made in a folder without wtools" "page.htm unfinished.htm" "$(ls -A | tr '\n' ' ' | sed 's/ $//')"
cd "$WORK"

# The example of the README and the manual: one link changed, the rest of the
# page as it was.
cp wtools/index.htm before.htm
"$VELMOR" --answers-of wtools/index.htm > a.txt
expect_eq "example: --answers-of status" 0 $?
sed -i '9s|.*|www.example.com/play.html|' a.txt
"$VELMOR" --check < a.txt > /dev/null
expect_eq "example: --check status" 0 $?
"$VELMOR" < a.txt > /dev/null
expect_eq "example: the run's status" 0 $?
expect_eq "example: the lines that changed" \
  "18c18
< <A HREF ='http://www.example.com/games.html' >GAMES</A>
---
> <A HREF ='http://www.example.com/play.html' >GAMES</A>" \
  "$(diff before.htm wtools/index.htm | tr -d '\r')"

# In a terminal: the screen and the modes stay as they were; a --check whose
# standard input is the terminal says so and reads nothing.
if command -v tmux > /dev/null; then
  start_in_tmux 'echo marker-before-the-runs
"'"$VELMOR"'" --answers-of wtools/index.htm > tmux-answers.txt
"'"$VELMOR"'" --check < tmux-answers.txt > tmux-report.txt
"'"$VELMOR"'" --check'
  status=$(wait_status)
  expect_eq "terminal: --check without a file: status" 1 "$status"
  expect_eq "terminal: row 1" "marker-before-the-runs" "$(row 1)"
  row 2 | grep -qF "velmor: --check reads an answers file on standard input, which is the" ||
    fail "terminal: row 2 is [$(row 2)]"
  cmp -s tmux-answers.txt a.txt || fail "terminal: --answers-of printed other answers"
  expect_eq "terminal: --check's verdict" "a run makes the whole page from these 12 lines, one answer a line" \
    "$(tail -n 1 tmux-report.txt)"
  expect_terminal_restored
else
  NO_TMUX=1
fi

[ -z "$STRACE" ] && [ "$FAILURES" -eq 0 ] && skip "no strace: what the modes open is not traced"
[ -n "${NO_TMUX:-}" ] && [ "$FAILURES" -eq 0 ] && skip "no tmux: the modes are not tried in a terminal"
finish
