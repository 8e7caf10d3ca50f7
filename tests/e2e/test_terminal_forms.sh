#!/usr/bin/env bash
# The forms a run takes on the terminal it finds (tmux, 80x25):
#  - a terminal that cannot place the cursor (TERM=dumb, and an entry without
#    cup): the dialogue as lines in the terminal's own line mode, not one
#    escape byte sent, the terminal's own line editing (Ctrl+U, Ctrl+W,
#    Backspace), each answer shown once (by the terminal's echo), the page and
#    the lines of a redirected run of the same answers; Ctrl+C is the
#    interruption ("*Break*", no return prompt, status 130);
#  - a batch run (answers from a file, output to /dev/null) in a terminal: not
#    one byte reaches the terminal, the lines above it stay, the modes are as
#    they were;
#  - a string introducer typed as a key (Alt+Shift+P, Alt+] and the like): one
#    beep, and what is typed after it is typed; a whole string that a terminal
#    sends is still consumed, without a beep.
source "$(dirname "$0")/lib.sh"

mapfile -t ANSWERS < "$FIXTURES/typical.answers"

# The page and the lines of a redirected run of these answers.
mkdir "$WORK/reference" "$WORK/reference/wtools"
(cd "$WORK/reference" && "$VELMOR" < "$FIXTURES/typical.answers" > transcript.txt) ||
  fail "the redirected run failed"
cmp -s "$WORK/reference/wtools/index.htm" "$FIXTURES/typical.htm" || fail "the redirected run's page differs"

restart() {
  tm kill-session -t "$SESSION" 2>/dev/null
  rm -f "$WORK/status" "$WORK/stty."* "$WORK/wtools/index.htm" "$WORK/go"
  SESSION="velmor-forms-$$-$RANDOM"
  start_in_tmux "$@"
}
# Starts `command` in a new session once the copy of what the pane receives
# runs, so that the copy holds every byte the run sends.
restart_copied() {  # command
  restart 'while [ ! -e go ]; do sleep 0.02; done; '"$1"
  copy_output
  touch "$WORK/go"
}
escapes_sent() { LC_ALL=C grep -c $'\e' "$WORK/sent"; }
pane_tty() { tm display -p -t "$SESSION" '#{pane_tty}'; }
# Everything the pane has shown, the rows scrolled away included, without the
# blank rows below the last line.
history() { tm capture-pane -p -S - -t "$SESSION" | sed -e 's/[[:space:]]*$//' | sed -e :a -e '/^\n*$/{$d;N;ba' -e '}'; }

# A terminfo entry that cannot place the cursor, though it can clear.
TERMINFO_DIR="$WORK/terminfo"
cat > "$WORK/glass.src" <<'ENTRY'
velmor-glass|a glass terminal that cannot place the cursor,
	am, cols#80, lines#24,
	bel=^G, clear=\E[H\E[2J, cr=\r, cud1=\n, ind=\n, kbs=^H,
ENTRY
# --- A terminal that cannot place the cursor ---------------------------------
# Each row: the terminal's name, and what the environment adds for it.
LINE_TERMINALS=("dumb|")
if ! command -v tic > /dev/null; then
  echo "tic not found: the entry without cup is not tried"
elif tic -o "$TERMINFO_DIR" "$WORK/glass.src" 2>/dev/null; then
  LINE_TERMINALS+=("velmor-glass|TERMINFO=$TERMINFO_DIR")
else
  fail "the entry without cup did not compile"
fi
for row in "${LINE_TERMINALS[@]}"; do
  IFS='|' read -r name environment <<< "$row"
  label="TERM=$name"
  command="TERM=$name $environment \"$VELMOR\""

  # A whole dialogue, three answers edited by the terminal's line editor.
  restart_copied "$command"
  line_mode=""
  for (( q = 0; q < 12; q++ )); do
    prompt=${PROMPTS[$q]}
    wait_at "$prompt" "$label, question $q" || break
    # The terminal stays in its own line mode while an answer is awaited.
    [ -z "$line_mode" ] && line_mode=$(stty -F "$(pane_tty)" -g)
    case $q in
      0) type_text "a wrong title"; wait_for "${prompt}a wrong title" || break
         press C-u; wait_at "$prompt" "$label: Ctrl+U" || break ;;
      1) type_text "gamez"; wait_for "${prompt}gamez" || break
         press BSpace; wait_at "${prompt}game" "$label: Backspace" || break ;;
      2) type_text "old words"; wait_for "${prompt}old words" || break
         press C-w C-w; wait_at "$prompt" "$label: Ctrl+W" || break ;;
    esac
    case $q in
      0) text=${ANSWERS[0]} ;;
      1) text=s ;;
      *) text=${ANSWERS[$q]} ;;
    esac
    type_text "$text"; wait_at "$prompt${ANSWERS[$q]}" "$label, answer $q" || break
    press Enter
  done
  expect_eq "$label: status" 0 "$(wait_status)"
  expect_eq "$label: the terminal's line mode while an answer waits" "$(cat "$WORK/stty.before")" "$line_mode"
  cmp -s "$WORK/wtools/index.htm" "$WORK/reference/wtools/index.htm" ||
    fail "$label: the page differs from the redirected run's"
  # The lines shown are those of the redirected run: each answer once.
  if [ "$(history)" != "$(tr -d '\r' < "$WORK/reference/transcript.txt")" ]; then
    fail "$label: the lines shown differ from the redirected run's"
    diff <(tr -d '\r' < "$WORK/reference/transcript.txt") <(history) >&2
  fi
  output_settled > /dev/null
  expect_eq "$label: lines holding an escape byte" 0 "$(escapes_sent)"
  expect_terminal_restored

  # Ctrl+C while the second question waits, with text typed.
  restart_copied "$command"
  wait_at "${PROMPTS[0]}" "$label, Ctrl+C" && { type_text "T"; wait_for "${PROMPTS[0]}T"; press Enter; }
  wait_at "${PROMPTS[1]}" "$label, Ctrl+C" && { type_text "abc"; wait_for "${PROMPTS[1]}abc"; }
  press C-c
  expect_eq "$label, Ctrl+C: status" 130 "$(wait_status)"
  # The terminal echoes the key as ^C before the program's "*Break*".
  screen | sed 's/[[:space:]]*$//' | grep -qxE 'Keyword 1\? abc(\^C)?\*Break\*' ||
    fail "$label, Ctrl+C: no [Keyword 1? abc*Break*] on the screen"
  screen | grep -q "Hit any key" && fail "$label, Ctrl+C: the return prompt was shown"
  expect_eq "$label, Ctrl+C: page" "$(printf '<HTML>\r\n<HEAD>\r\n<TITLE>T</TITLE>\r')" \
    "$(cat "$WORK/wtools/index.htm")"
  output_settled > /dev/null
  expect_eq "$label, Ctrl+C: lines holding an escape byte" 0 "$(escapes_sent)"
  expect_terminal_restored
done

# --- A batch run --------------------------------------------------------------
# Answers from a file, output to /dev/null: the terminal gets nothing at all.
cp "$FIXTURES/typical.answers" "$WORK/answers.txt"
restart 'printf "line one\nline two\n"; while [ ! -e go ]; do sleep 0.02; done
"'"$VELMOR"'" < answers.txt > /dev/null; status=$?; echo "the batch run ended"; exit $status'
if wait_for "line two"; then
  copy_output
  touch "$WORK/go"
  expect_eq "batch run: status" 0 "$(wait_status)"
  expect_eq "batch run: row 1" "line one" "$(row 1)"
  expect_eq "batch run: row 2" "line two" "$(row 2)"
  expect_eq "batch run: row 3" "the batch run ended" "$(row 3)"
  output_settled > /dev/null
  expect_eq "batch run: what the terminal got" "$(printf 'the batch run ended\r\n' | od -c)" "$(od -c < "$WORK/sent")"
  cmp -s "$WORK/wtools/index.htm" "$FIXTURES/typical.htm" || fail "batch run: the page differs from the fixture"
  expect_terminal_restored
fi

# --- String introducers typed as keys -----------------------------------------
# Each row: the key as tmux names it, the key's name, and the text typed after it.
INTRODUCERS=("M-P|Alt+Shift+P (ESC P)|one" "M-]|Alt+] (ESC ])|two" "M-X|Alt+Shift+X (ESC X)|three"
             "M-_|Alt+_ (ESC _)|four" "M-^|Alt+^ (ESC ^)|five")
bells() { [ -f "$WORK/bells" ] && wc -l < "$WORK/bells" || echo 0; }
bells_sent() { LC_ALL=C tr -cd '\a' < "$WORK/sent" | wc -c; }
restart '"'"$VELMOR"'"'
# tmux counts the bells of the pane: one line in a file for each.
rm -f "$WORK/bells"
tm set-option -g monitor-bell on
tm set-option -g bell-action any
tm set-hook -g alert-bell "run-shell 'echo bell >> \"$WORK/bells\"'"
prompt=${PROMPTS[0]}
if wait_at "$prompt" "string introducers"; then
  copy_output
  typed=""
  count=0
  for row in "${INTRODUCERS[@]}"; do
    IFS='|' read -r key name text <<< "$row"
    press "$key"
    count=$((count + 1))
    # The beep shows that the Esc time has passed and the key was taken.
    for _ in $(seq 60); do [ "$(bells)" -ge "$count" ] && break; sleep 0.05; done
    [ "$(bells)" -ge "$count" ] || fail "$name: no beep"
    type_text "$text"
    typed+=$text
    for _ in $(seq 60); do [ "$(row 2)" = "$prompt$typed" ] && break; sleep 0.05; done
    expect_eq "$name: the text typed after it" "$prompt$typed" "$(row 2)"
    output_settled > /dev/null
    expect_eq "$name: beeps sent" "$count" "$(bells_sent)"
  done
  expect_eq "string introducers: bells tmux counted" "$count" "$(bells)"
  # A device control string that a terminal sends whole (an answer to a
  # request for the attributes) is consumed, without a beep.
  tm send-keys -t "$SESSION" -H 1b 50 31 24 72 30 6d 1b 5c
  type_text "six"
  typed+=six
  wait_for "$prompt$typed" || true
  expect_eq "whole DCS string: the text typed after it" "$prompt$typed" "$(row 2)"
  output_settled > /dev/null
  expect_eq "whole DCS string: beeps sent" "$count" "$(bells_sent)"
  press C-c
  wait_for "Hit any key to return to system" && { wait_out_the_pause; press x; }
  expect_eq "string introducers: status" 130 "$(wait_status)"
  expect_terminal_restored
fi

finish
