#!/usr/bin/env bash
# Job control, from an interactive shell: a run stopped and continued while a
# question waits, and a run started in the background. A stop that is asked for
# (SIGTSTP) gives the terminal back first; after `fg`, also after a SIGSTOP, the
# run takes the terminal again (keys arrive raw, Ctrl+C is the key) and draws
# its screen anew.
source "$(dirname "$0")/lib.sh"

proc_state() { ps -o stat= -p "$1" 2>/dev/null; }
wait_state() {  # pid pattern label
  for _ in $(seq 200); do
    case $(proc_state "$1") in $2) return 0 ;; esac
    sleep 0.05
  done
  fail "$3: state [$(proc_state "$1")]"; return 1
}
flags() { tm display -p -t "$SESSION" '#{wrap_flag} #{keypad_flag} #{cursor_flag}'; }

for how in TSTP STOP; do
  tm kill-session -t "$SESSION" 2>/dev/null
  rm -f "$WORK/status" "$WORK/stty."*
  SESSION="velmor-$$-$RANDOM"
  tm -f /dev/null new-session -d -s "$SESSION" -x 80 -y 25 "HISTFILE=/dev/null bash --norc --noprofile -i"
  press "cd '$WORK'; PS1='$ '; stty -g > stty.before; clear" Enter
  press "'$VELMOR'" Enter
  wait_for "Please input a Title for your Page? " || finish
  type_text "abc"; wait_for "abc" || true
  pid=$(velmor_pid)
  tty=$(tm display -p -t "$SESSION" '#{pane_tty}')

  kill -s "$how" "$pid"
  wait_state "$pid" 'T*' "SIG$how: stopped" || finish
  wait_for "Stopped" || true
  if [ "$how" = TSTP ]; then
    # SIGSTOP cannot be caught: only the stop that is asked for gives back.
    expect_eq "SIG$how: wrap on, keypad numeric, cursor shown" "1 0 1" "$(flags)"
  fi

  press "fg" Enter
  wait_state "$pid" '[SR]*' "SIG$how: continued" || finish
  type_text "de"
  wait_for "abcde" || true
  expect_eq "SIG$how: typed on after the continue" "Please input a Title for your Page? abcde" "$(row 2)"
  expect_eq "SIG$how: the screen drawn again" "" "$(row 3)"
  screen | grep -q "Stopped" && fail "SIG$how: the shell's lines are still on the screen"
  stty -F "$tty" -a | grep -qw -- '-icanon' || fail "SIG$how: raw mode not taken again"

  press C-c  # the key again, not the terminal's interrupt
  wait_for "Hit any key to return to system" || finish
  expect_eq "SIG$how: break row" "Please input a Title for your Page? abcde*Break*" "$(row 2)"
  wait_out_the_pause
  press x
  wait_state "$pid" '' "SIG$how: ended" || finish
  # The shell's own record of how the job ended, and its modes after it.
  press "echo \$? > status.tmp; stty -g > stty.after; mv status.tmp status" Enter
  expect_eq "SIG$how: status" 130 "$(wait_status)"
  expect_terminal_restored
done

# Started in the background, the run stops before it takes the terminal (the
# shell keeps its screen and modes) and takes it once brought to the foreground.
tm kill-session -t "$SESSION" 2>/dev/null
rm -f "$WORK/status" "$WORK/stty."*
SESSION="velmor-$$-$RANDOM"
tm -f /dev/null new-session -d -s "$SESSION" -x 80 -y 25 "HISTFILE=/dev/null bash --norc --noprofile -i"
press "cd '$WORK'; PS1='$ '; stty -g > stty.before; clear" Enter
press "'$VELMOR' &" Enter
for _ in $(seq 100); do pid=$(velmor_pid); [ -n "$pid" ] && break; sleep 0.05; done
wait_state "$pid" 'T*' "background: stopped" || finish
press Enter
wait_for "Stopped" || true
screen | grep -q "Please input" && fail "background: the run drew on the shell's screen"
expect_eq "background: wrap on, keypad numeric, cursor shown" "1 0 1" "$(flags)"
press "fg" Enter
wait_for "Please input a Title for your Page? " || finish
type_text "abc"; wait_for "abc" || true
press C-c
wait_for "Hit any key to return to system" || finish
wait_out_the_pause
press x
wait_state "$pid" '' "background: ended" || finish
press "echo \$? > status.tmp; stty -g > stty.after; mv status.tmp status" Enter
expect_eq "background: status" 130 "$(wait_status)"
expect_terminal_restored

finish
