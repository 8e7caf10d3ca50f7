#!/usr/bin/env bash
# What the process does before a run: the command line and the standard
# descriptors.
#  - --help and --version answer on standard output with status 0, or status 1
#    and a line on standard error when their text cannot be written; any other
#    argument, or one after an option, is a usage error (one line on standard
#    error naming it, status 2). None of them opens a file, changes the page or
#    touches the terminal.
#  - Started with descriptors 0, 1 or 2 closed, the run opens /dev/null on
#    them first: the page never takes the place of standard output.
source "$(dirname "$0")/lib.sh"
cd "$WORK"
export LC_ALL=C

OLD_PAGE="old page, not to be replaced"
reset_page() {
  printf '%s' "$OLD_PAGE" > wtools/index.htm
  touch -d '2001-02-03 04:05:06' wtools/index.htm
}
page_untouched() {  # label
  expect_eq "$1: page bytes" "$OLD_PAGE" "$(cat wtools/index.htm)"
  expect_eq "$1: page time" "2001-02-03 04:05:06" "$(date -r wtools/index.htm '+%F %T')"
}

# label | arguments (one per line) | status | what standard output holds | standard error
USAGE_ERRORS=(-x --hlep page "--help extra" "--version --help" "--help --version" "")
for args in --help --version "${USAGE_ERRORS[@]}"; do
  label="velmor [$args]"
  read -r -a argv <<< "$args"
  [ "$args" = "" ] && argv=("")
  reset_page
  if command -v strace > /dev/null; then
    # (A sanitizer's leak check cannot run under strace.)
    ASAN_OPTIONS=detect_leaks=0 \
      strace -f -qq -o trace.txt -e trace=open,openat,creat,truncate,ftruncate,unlink,rename,mkdir,ioctl \
      "$VELMOR" "${argv[@]}" < /dev/null > out.txt 2> err.txt
    status=$?
    # The loader and the C library open their own files before main; after
    # that nothing is opened.
    # (A sanitizer's runtime reads /proc/self for itself.)
    grep -vE '/etc/ld\.so|/lib|/usr/lib|/proc/self/|^[0-9]+ \+\+\+ exited' trace.txt > calls.txt
    expect_eq "$label: files opened, terminal asked" "" "$(cat calls.txt)"
  else
    "$VELMOR" "${argv[@]}" < /dev/null > out.txt 2> err.txt
    status=$?
  fi
  page_untouched "$label"
  case $args in
    --help)
      expect_eq "$label: status" 0 "$status"
      expect_eq "$label: first line" "Usage: velmor [--help | --version]" "$(head -n 1 out.txt)"
      for text in "wtools/index.htm" "from its first moment" "velmor < answers.txt" \
                  "  0 " "  1 " "  2 " "  7 " "1-255" " 61 " " 62 " " 70 " " 75 " " 76 " "129, 130, 143"; do
        grep -qF -- "$text" out.txt || fail "$label: no [$text] in the usage"
      done
      expect_eq "$label: standard error" "" "$(cat err.txt)" ;;
    --version)
      expect_eq "$label: status" 0 "$status"
      grep -qxE 'velmor [0-9]+\.[0-9]+(\.[0-9]+)?' out.txt || fail "$label: output [$(cat out.txt)]"
      expect_eq "$label: standard error" "" "$(cat err.txt)" ;;
    *)
      expect_eq "$label: status" 2 "$status"
      expect_eq "$label: standard output" "" "$(cat out.txt)"
      expect_eq "$label: one line" 1 "$(wc -l < err.txt)"
      bad=${argv[0]}
      case $args in "--help extra") bad=extra ;; "--version --help") bad=--help ;; "--help --version") bad=--version ;; esac
      grep -qF -- "'$bad'" err.txt || fail "$label: the line does not name [$bad]: $(cat err.txt)"
      grep -qF -- "--help" err.txt || fail "$label: the line does not point to --help"
      # An argument after an option is not called unknown: it may be the other option.
      if [ "$bad" = "${argv[0]}" ]; then
        want="velmor: unknown argument '$bad'; see velmor --help"
      else
        want="velmor: unexpected argument '$bad' after ${argv[0]} (an option stands alone); see velmor --help"
      fi
      expect_eq "$label: the line" "$want" "$(cat err.txt)" ;;
  esac
done

# --help and --version whose text cannot be written (a full disk): status 1,
# and standard error says so; the page stays as it was.
if [ -c /dev/full ]; then
  for option in --help --version; do
    reset_page
    "$VELMOR" "$option" < /dev/null > /dev/full 2> err.txt
    expect_eq "$option > /dev/full: status" 1 $?
    expect_eq "$option > /dev/full: one line" 1 "$(wc -l < err.txt)"
    what=usage
    [ "$option" = --version ] && what=version
    expect_eq "$option > /dev/full: the line" \
      "velmor: the $what could not be written to standard output: No space left on device" \
      "$(cat err.txt)"
    page_untouched "$option > /dev/full"
  done
else
  NO_FULL_DEVICE=1
fi

# An argument holding control bytes is shown as escapes, never sent to the
# terminal as it is.
"$VELMOR" $'\e[2J\a' 2> err.txt
expect_eq "escaped argument: status" 2 $?
grep -qF "'\\x1b[2J\\x07'" err.txt || fail "escaped argument: $(cat -v err.txt)"
LC_ALL=C grep -q $'\e' err.txt && fail "escaped argument: an escape byte reached standard error"

# In a terminal: the options and a usage error leave the screen and the modes as
# they were (nothing cleared: the line printed before stays on row 1).
reset_page
start_in_tmux 'echo marker-before-the-runs; "'"$VELMOR"'" --version; "'"$VELMOR"'" --hlep; "'"$VELMOR"'" --help > /dev/null'
status=$(wait_status)
expect_eq "terminal: last status" 0 "$status"
expect_eq "terminal: row 1" "marker-before-the-runs" "$(row 1)"
expect_eq "terminal: row 2" "velmor $("$VELMOR" --version | cut -d' ' -f2)" "$(row 2)"
row 3 | grep -qF "velmor: unknown argument '--hlep'" || fail "terminal: row 3 is [$(row 3)]"
expect_terminal_restored
page_untouched "terminal"

# Closed standard descriptors, no terminal. Each row: the descriptors closed,
# the answers, the status, and the page wanted.
printf '<HTML>\r\n<HEAD>\r\n' > two-lines.htm
CLOSED_CASES=(
  "0 1 2|none|62|two-lines.htm"
  "1|typical|0|$FIXTURES/typical.htm"
  "1 2|typical|0|$FIXTURES/typical.htm"
  "0|none|62|two-lines.htm"
)
for row in "${CLOSED_CASES[@]}"; do
  IFS='|' read -r closed answers want page <<< "$row"
  label="closed $closed"
  rm -f wtools/index.htm
  redirections=""
  for fd in $closed; do redirections+=" $fd>&-"; done
  input="$FIXTURES/$answers.answers"
  [ "$answers" = none ] && input=/dev/null
  # An extra descriptor 9 keeps the answers: when 0 is closed they cannot come from it.
  setsid -w bash -c "exec \"$VELMOR\" $redirections" < "$input" > closed.out 2>&1
  expect_eq "$label: status" "$want" $?
  cmp -s wtools/index.htm "$page" || fail "$label: page [$(head -c 80 wtools/index.htm | cat -v)]"
done

[ -n "${NO_FULL_DEVICE:-}" ] && [ "$FAILURES" -eq 0 ] && skip "no /dev/full: an unwritable --help is not tried"
finish
