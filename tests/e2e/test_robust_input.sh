#!/usr/bin/env bash
# Whole runs fed arbitrary byte streams on standard input, with the output to a
# file: 200 runs from fixed seeds. Every run ends by itself, with exit code 0,
# the reported error number, or by SIGINT after "*Break*" (the byte 3 is
# Ctrl+C); standard output ends with the last answer's line end, the report or
# "*Break*"; and the page file holds exactly the groups of lines that the
# accepted answers complete, as the transcript shows them, and nothing of what
# it held before.
source "$(dirname "$0")/lib.sh"
cd "$WORK"
export LC_ALL=C
RUNS=${ROBUST_RUNS:-200}

# The byte streams: a small deterministic generator (Park-Miller), so every run
# of the test feeds the same bytes. Four styles: uniform bytes; typed lines with
# line ends of every kind, commas, quotes, blanks and a few control bytes;
# the same with Ctrl+C, NUL, 253, Esc, Backspace and Tab among them; long lines
# past 255 characters, the last without a line end.
cat > gen.awk <<'AWK'
function rnd(n) { state = (state * 16807) % 2147483647; return state % n }
function put(b) { printf "%c", b }
function lineEnd(  r) { r = rnd(3); if (r == 0) put(13); else if (r == 1) put(10); else { put(13); put(10) } }
function typedByte(control,   r) {
    r = rnd(100)
    if (r < 60) return 97 + rnd(26)
    if (r < 70) return 32
    if (r < 72) return 44                      # comma
    if (r < 75) return 34                      # double quote
    if (r < 82) return 48 + rnd(10)
    if (r < 88) return 128 + rnd(128)
    if (r < 94) return 33 + rnd(94)
    if (control == 0) return 65 + rnd(26)
    r = rnd(12)
    if (r == 0) return 3                       # Ctrl+C
    if (r == 1) return 0
    if (r == 2) return 253
    if (r == 3) return 27                      # Esc: erases the line
    if (r == 4) return 8
    if (r == 5) return 127
    if (r == 6) return 9
    return 1 + rnd(31)
}
BEGIN {
    state = seed * 7919 + 1
    style = seed % 4
    if (style == 0) {
        n = rnd(1500)
        for (i = 0; i < n; i++) put(rnd(256))
        exit
    }
    lines = rnd(22)
    for (l = 0; l < lines; l++) {
        len = style == 3 ? 200 + rnd(200) : rnd(30)
        for (i = 0; i < len; i++) {
            b = typedByte(style == 2 || (style == 3 && rnd(40) == 0))
            # Ctrl+C is rare: most runs should get further than the first line.
            if (b == 3 && rnd(4) != 0) b = 120
            put(b)
        }
        if (style != 3 || l < lines - 1) lineEnd()
    }
}
AWK

# Reads a transcript (RS is CR LF) and writes the page that its accepted answers
# give, as far as their groups go. Each question's prompt, "?" and a blank
# start a record with the typed line; a refused line is followed by an empty
# record and "Redo from start". A prompt that is the last, unended record (the
# interruption) or is followed by the report got no answer. The field rules are
# applied here to the line as the transcript shows it.
cat > page.awk <<'AWK'
function rules(line,   i, n, c, rest, closing) {
    n = length(line); i = 1
    while (i <= n && index(" \t\n", substr(line, i, 1)) > 0) i++
    refused = 0
    if (i > n) return ""
    if (substr(line, i, 1) == "\"") {
        rest = substr(line, i + 1); closing = index(rest, "\"")
        if (closing == 0) return rest
        if (substr(rest, closing + 1) !~ /^[ \t\n]*$/) refused = 1
        return substr(rest, 1, closing - 1)
    }
    rest = substr(line, i)
    if (index(rest, ",") > 0) { refused = 1; rest = substr(rest, 1, index(rest, ",") - 1) }
    sub(/ +$/, "", rest)
    return rest
}
function out(text) { printf "%s\r\n", text > page }
BEGIN {
    RS = "\r\n"
    bell = sprintf("%c", 7)
    split("Please input a Title for your Page|Keyword 1|Keyword 2|Keyword 3|keyword 4|" \
          "Background color?|Text color?|Input the link to your NEWS page|" \
          "Input the link to your GAMES page|Input the link to your LINKS page|" \
          "Input the link to a page for OTHER|Email address? ", prompt, "|")
}
{ r[++count] = $0 }
END {
    q = 1
    for (i = 1; i <= count && q <= 12; i++) {
        p = prompt[q] "? "
        if (index(r[i], p) != 1) continue
        if ((i == count && !ended) || r[i + 1] ~ / in module VELMOR   at address /) break
        line = substr(r[i], length(p) + 1)
        # The bells of refused keys reach the output while the line is typed,
        # before the line itself; no key types the byte 7.
        gsub(bell, "", line)
        answer = rules(line)
        if (r[i + 1] == "" && r[i + 2] == "Redo from start") {
            if (!refused) print "accepted line shown as refused: " line > "/dev/stderr"
            i += 2
            continue
        }
        if (refused) print "refused line taken: " line > "/dev/stderr"
        a[q++] = answer
    }
    answered = q - 1
    out("<HTML>"); out("<HEAD>")
    if (answered < 1) exit
    out("<TITLE>" a[1] "</TITLE>")
    if (answered < 5) exit
    out("<META NAME ='KEYWORDS'CONTENT ='" a[2] "," a[3] "," a[4] "," a[5] "' >"); out("</HEAD>")
    if (answered < 7) exit
    out(""); out("<BODY BGCOLOR =" a[6] " TEXT =" a[7] " >"); out("<CENTER>")
    out("<H1>" a[1] "</H1><br>"); out("")
    out("<TABLE border = 5 cellspacing = 5 cellpadding = 5 bgcolor = white>"); out("<tr>"); out("")
    if (answered < 11) exit
    out("<td>"); out("<A HREF ='http://" a[8] "' >NEWS</A>"); out("</td>")
    out("<td>"); out("<A HREF ='http://" a[9] "' >GAMES</A>"); out("</td>")
    out(""); out("</tr>"); out(""); out("<tr>"); out("")
    out("<td>"); out("<A HREF ='http://" a[10] "' >LINKS</A>"); out("</td>")
    out("<td>"); out("<A HREF ='http://" a[11] "' >OTHER</A>"); out("</td>")
    out(""); out("</tr>"); out(""); out("</table><br>"); out(""); out("</FONT>")
    if (answered < 12) exit
    out("<FONT COLOR = " a[7] " >")
    out("<A HREF ='mailto:" a[12] "' ><FONT COLOR = " a[7] " > EMAIL ME</A><br>")
    out("</FONT>"); out(""); out("</CENTER>"); out(credit); out("</BODY>"); out("</HTML>")
}
AWK

credit=$(sed -n '42{s/\r$//;p}' "$FIXTURES/typical.htm")
ends_with_line_end() { [ "$(tail -c 2 "$1" | od -An -tx1 | tr -d ' \n')" = "0d0a" ]; }
expected_page() {  # transcript page-file
  local ended=0
  ends_with_line_end "$1" && ended=1
  rm -f "$2"
  awk -v page="$2" -v ended="$ended" -v credit="$credit" -f page.awk "$1" 2> parse.err
  : >> "$2"
}

# The model first: the transcripts of the fixture runs give the fixture pages.
for set in typical empty special; do
  rm -f wtools/index.htm
  "$VELMOR" < "$FIXTURES/$set.answers" > out.txt 2>/dev/null
  expected_page out.txt expected.htm
  cmp -s expected.htm "$FIXTURES/$set.htm" || fail "model: the $set transcript does not give its page"
done
[ "$FAILURES" -eq 0 ] || finish

report_re=$'^[^\r\n]+ in module VELMOR   at address [0-9A-F]{4}:[0-9A-F]{4}\r$'
declare -A outcomes=()
for seed in $(seq 1 "$RUNS"); do
  awk -v seed="$seed" -f gen.awk > in.bin
  rm -rf wtools && mkdir wtools
  # Half the runs find an old page of 10,000 bytes: none of it may survive.
  [ $((seed % 2)) -eq 0 ] && head -c 10000 /dev/zero | tr '\0' 'o' > wtools/index.htm
  timeout 10 "$VELMOR" < in.bin > out.txt 2> err.txt
  status=$?
  what="seed $seed (input: awk -v seed=$seed -f gen.awk)"
  tail_text=$(tail -c 300 out.txt)
  case $status in
    0)
      ends_with_line_end out.txt || fail "$what: exit 0 but output does not end with a line end"
      tail -n 1 out.txt | grep -q '^Email address? ? ' || fail "$what: exit 0 but the last line is not the last answer"
      ;;
    130)
      [ "${tail_text: -7}" = "*Break*" ] || fail "$what: SIGINT but output does not end with *Break*"
      ;;
    124) fail "$what: did not end within 10 s" ;;
    *)
      if [ "$status" -gt 128 ]; then
        fail "$what: ended by signal $((status - 128))"
      else
        # The report: a line end, the message, the place, a line end.
        last=$(tail -n 1 out.txt)
        [[ $last =~ $report_re ]] || fail "$what: exit $status without the report at the end"
        if [ "$status" -eq 62 ]; then
          [[ $last == *"Input past end of file in module"* ]] || fail "$what: exit 62 reports another error"
        else
          echo "NOTE: $what: exit $status: $(tail -n 1 out.txt)"
        fi
      fi
      ;;
  esac
  [ -s err.txt ] && fail "$what: standard error: $(head -c 300 err.txt)"
  expected_page out.txt expected.htm
  [ -s parse.err ] && fail "$what: transcript and field rules disagree: $(head -c 300 parse.err)"
  if ! cmp -s expected.htm wtools/index.htm; then
    fail "$what: the page holds $(wc -c < wtools/index.htm) bytes, expected $(wc -c < expected.htm) (the groups of the accepted answers)"
  fi
  outcomes[$status]=$(( ${outcomes[$status]:-0} + 1 ))
done

summary=""
for status in "${!outcomes[@]}"; do summary+=" exit $status: ${outcomes[$status]};"; done
echo "outcomes:$summary"
# The seeds must reach every end: otherwise the loop proves less than it says.
for want in 0 62 130; do
  [ -n "${outcomes[$want]:-}" ] || fail "no run ended with exit $want; change the generator"
done
finish
