#!/usr/bin/env bash
# The README and the manual quote the system's own texts: the questions and
# screen lines as a run shows them, and for each exit status the message that
# the program prints when it ends with that status.
source "$(dirname "$0")/lib.sh"
SOURCE=$(cd "$(dirname "$0")/../.." && pwd)
README=$SOURCE/README.md
MANUAL=$SOURCE/doc/velmor.1.in
cd "$WORK"

"$VELMOR" < "$SOURCE/examples/answers.txt" > transcript.txt
expect_eq "example answers: status" 0 $?
cmp -s wtools/index.htm "$FIXTURES/example.htm" || fail "example answers: the page differs"

# Every text the documents quote from the screens stands in the transcript.
check_quoted() {  # label text...
  local label=$1
  shift
  local text
  for text in "$@"; do
    grep -qF -- "$text" transcript.txt || fail "$label quotes \"$text\", which no screen shows"
  done
}
mapfile -t quoted < <(sed -n '/^## The twelve answers/,/^## /p' "$README" | grep '^| [0-9]' |
  cut -d'|' -f3 | grep -oE '"[^"]+"' | tr -d '"')
[ "${#quoted[@]}" -ge 8 ] || fail "the README's table of answers quotes only ${#quoted[@]} questions"
check_quoted "the README" "${quoted[@]}"
mapfile -t quoted < <(sed -n '/^\.SS The five screens/,/^\.SS /p' "$MANUAL" | grep -oE '\\\(dq[^\\]+\\\(dq' |
  sed 's/\\(dq//g')
[ "${#quoted[@]}" -ge 20 ] || fail "the manual's five screens quote only ${#quoted[@]} texts"
check_quoted "the manual" "${quoted[@]}"

# The README's table of exit statuses: every status a run can end with, and the
# message it names for each.
declare -A row
while IFS='|' read -r _ status message _; do
  status=${status// /}
  row[$status]=$(echo "$message" | sed 's/\\\*/*/g')
done < <(sed -n '/^## How a run ends/,/^## /p' "$README" | grep -E '^\| [0-9]+ \|')
expect_eq "statuses in the README" "0 1 2 7 52 53 55 57 61 62 67 70 75 76 129 130 143" \
  "$(printf '%s\n' "${!row[@]}" | sort -n | tr '\n' ' ' | sed 's/ $//')"
for status in "${!row[@]}"; do
  while read -r message; do
    [ -n "$message" ] || continue
    grep -qaF -- "$message" "$VELMOR" ||
      fail "the README gives status $status the message \"$message\", which the program does not have"
  done < <(grep -oE '"[^"]+"' <<< "${row[$status]}" | tr -d '"')
done

# Every status the README's table or the manual's EXIT STATUS names is one the
# usage's list of exit statuses covers, by its number or a range.
"$VELMOR" --help > usage.txt
mapfile -t covered < <(sed -n '/^Exit status:/,$p' usage.txt | grep -E '^  [0-9]' |
  sed -E 's/^  ([0-9][0-9, -]*) .*/\1/' | tr ',' '\n' | tr -d ' ')
[ "${#covered[@]}" -ge 5 ] || fail "the usage lists only ${#covered[@]} exit statuses"
mapfile -t named < <({ printf '%s\n' "${!row[@]}"
  sed -n '/^\.SH EXIT STATUS/,/^\.SH /p' "$MANUAL" | grep -E '^\.B [0-9]' | grep -oE '[0-9]+'; } |
  sort -nu)
[ "${#named[@]}" -ge 20 ] || fail "the README and the manual name only ${#named[@]} statuses"
for status in "${named[@]}"; do
  found=
  for entry in "${covered[@]}"; do
    low=${entry%-*} high=${entry#*-}
    [ "$status" -ge "$low" ] && [ "$status" -le "$high" ] && found=1
  done
  [ -n "$found" ] || fail "status $status is in the documents but not in the usage [${covered[*]}]"
done

# The manual's entry for each status names the message the README's table
# gives it (an entry: a .B line of statuses and the text up to the next one).
declare -A entry
while IFS=$'\t' read -r statuses text; do
  for status in $statuses; do entry[$status]=$text; done
done < <(sed -n '/^\.SH EXIT STATUS/,/^\.SH /p' "$MANUAL" | awk '
  /^\.B [0-9]/ { if (n) print n "\t" t; n = ""; t = ""
                 s = $0; gsub(/[^0-9]+/, " ", s); n = s; next }
  /^\.(TP|PP|SH)/ { if (n) print n "\t" t; n = ""; t = ""; next }
  n { t = t " " $0 }
  END { if (n) print n "\t" t }')
for status in "${!row[@]}"; do
  while read -r message; do
    [ -n "$message" ] || continue
    grep -qF -- "\\(dq$message\\(dq" <<< "${entry[$status]:-}" ||
      fail "the manual's status $status does not name \"$message\", as the README does: [${entry[$status]:-}]"
  done < <(grep -oE '"[^"]+"' <<< "${row[$status]}" | tr -d '"')
done

# The documents' example of a report has the program's address: the load
# segment of a program loaded at a page boundary ends in 00.
for document in "$README" "$MANUAL"; do
  example=$(grep -oE 'at address [0-9A-F]{4}:[0-9A-F]{4}' "$document")
  [ -n "$example" ] || fail "$(basename "$document") shows no report's address"
  grep -qE '^at address [0-9A-F]{2}00:003A$' <<< "$example" ||
    fail "$(basename "$document") shows [$example], which no run can report"
done

# The ends a test can bring about: the program's own report names the
# README's message for the status it ends with.
expect_row() {  # label status
  local label=$1 status=$2 message
  expect_eq "$label: status" "$status" "$3"
  message=$(grep -oE '"[^"]+"' <<< "${row[$status]:-}" | head -n 1 | tr -d '"')
  [ -n "$message" ] && grep -qF -- "$message" out.txt ||
    fail "$label: the program's report [$(tr -d '\r' < out.txt | tail -n 1)] is not the README's [$message]"
}
printf 'only a title\n' > short.txt
"$VELMOR" < short.txt > out.txt
expect_row "short input" 62 $?
rm -f wtools/index.htm && mkdir wtools/index.htm
"$VELMOR" < "$SOURCE/examples/answers.txt" > out.txt
expect_row "a folder in the page's place" 75 $?
rm -rf wtools
"$VELMOR" < "$SOURCE/examples/answers.txt" > out.txt
expect_row "no folder wtools" 76 $?
tr -d '\r' < out.txt | grep -qE ' at address [0-9A-F]{2}00:003A$' ||
  fail "no folder wtools: the report's address [$(tr -d '\r' < out.txt | tail -n 1)] is not a load segment's"
mkdir wtools
setsid -w bash -c "printf 'ab\\003' | '$VELMOR' > out.txt; echo \$? > status.txt"
expect_row "Ctrl+C in the answers" 130 "$(cat status.txt)"

finish
