#!/usr/bin/env bash
# Runs with answers from a file and output to a file: the page, the transcript,
# the exit codes, and the end of the input.
source "$(dirname "$0")/lib.sh"
cd "$WORK"

for set in typical empty special; do
  rm -f wtools/index.htm
  "$VELMOR" < "$FIXTURES/$set.answers" > out.txt 2> err.txt
  expect_eq "$set: exit code" 0 $?
  cmp -s wtools/index.htm "$FIXTURES/$set.htm" || fail "$set: page differs from the fixture"
  expect_eq "$set: nothing on standard error" "" "$(cat err.txt)"
done

# The transcript of a refused answer.
printf 'T\nk1\nk2\nk3\nk4\nred,blue\nred\nblue\nn\ng\nl\no\ne@x\n' > answers.txt
"$VELMOR" < answers.txt > out.txt
expect_eq "transcript exit" 0 $?
grep -q $'^Background color?? red,blue\r$' out.txt || fail "refused line missing"
grep -q $'^Redo from start\r$' out.txt || fail "Redo from start missing"
expect_eq "transcript ends with the last answer" "$(printf 'Email address? ? e@x\r')" "$(tail -n 1 out.txt)"

# CR LF answers read like LF answers.
sed 's/$/\r/' "$FIXTURES/typical.answers" > crlf.txt
rm -f wtools/index.htm
"$VELMOR" < crlf.txt > /dev/null
cmp -s wtools/index.htm "$FIXTURES/typical.htm" || fail "CR LF answers give another page"

# Bytes not used are handed back: a script reading the same file on finds them.
{ cat "$FIXTURES/typical.answers"; echo "after the answers"; } > more.txt
( "$VELMOR" > /dev/null; read -r next; echo "$next" > next.txt ) < more.txt
expect_eq "input handed back" "after the answers" "$(cat next.txt)"

# Input that ends before a line does.
printf 'only a title\n' > short.txt
"$VELMOR" < short.txt > out.txt
expect_eq "short input exit" 62 $?
grep -q 'Input past end of file in module VELMOR   at address ' out.txt || fail "no report for 62"
expect_eq "short input page" "$(printf '<HTML>\r\n<HEAD>\r\n<TITLE>only a title</TITLE>\r')" "$(cat wtools/index.htm)"

# A byte 3 in the answers is Ctrl+C: the run ends by SIGINT, and the script
# that piped the answers in goes on (its own process group, so nothing else
# could be hit if it did not).
setsid -w bash -c "printf 'ab\\003' | '$VELMOR' > out.txt; echo after=\$? > after.txt"
expect_eq "Ctrl+C from a pipe ends velmor alone" "after=130" "$(cat after.txt 2>/dev/null)"
expect_eq "Ctrl+C from a pipe writes *Break*" "$(printf '\r\nPlease input a Title for your Page? *Break*')" "$(cat out.txt)"

# A missing folder: the report, exit code 76, nothing created.
rm -rf wtools
"$VELMOR" < "$FIXTURES/typical.answers" > out.txt
expect_eq "missing folder exit" 76 $?
expect_eq "missing folder report" \
  "$(printf '\r\nPath not found in module VELMOR   at address XXXX:003A\r')" \
  "$(sed -E 's/address [0-9A-F]{4}:/address XXXX:/' out.txt)"
[ -e wtools ] && fail "the folder was created"
mkdir wtools

# The folder and file are found without regard to case.
rm -rf wtools && mkdir WTOOLS && printf 'old' > WTOOLS/Index.HTM
"$VELMOR" < "$FIXTURES/typical.answers" > /dev/null
cmp -s WTOOLS/Index.HTM "$FIXTURES/typical.htm" || fail "existing upper-case page not rewritten"
rm -rf WTOOLS && mkdir wtools

finish
