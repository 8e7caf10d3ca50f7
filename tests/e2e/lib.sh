# Helpers for end-to-end runs of the built program, sourced by tests/e2e/test_*.sh.
# Each test gets its own folder (with wtools in it) and, for terminal runs, its
# own tmux session of 80x25.
set -u
# A test never draws on the terminal of whoever runs it: started with a
# controlling terminal, the script runs again in a session of its own, which
# has none (its runs in tmux get the terminals of their panes).
if [ -z "${VELMOR_E2E_DETACHED:-}" ] && { : < /dev/tty; } 2> /dev/null; then
  export VELMOR_E2E_DETACHED=1
  exec setsid -w bash "$0" "$@"
fi
VELMOR=$(readlink -f "$1")
FIXTURES=$(cd "$(dirname "${BASH_SOURCE[0]}")/../fixtures" && pwd)
# The twelve questions as the screen shows them, typos and all, for the tests
# that answer them at the keyboard.
PROMPTS=("Please input a Title for your Page? " "Keyword 1? " "Keyword 2? " "Keyword 3? " "keyword 4? "
         "Background color?? " "Text color?? " "Input the link to your NEWS page? "
         "Input the link to your GAMES page? " "Input the link to your LINKS page? "
         "Input the link to a page for OTHER? " "Email address? ? ")
WORK=$(mktemp -d)
mkdir "$WORK/wtools"
SESSION="velmor-$$-$RANDOM"
FAILURES=0

# Every tmux command of a test goes to a server of its own, on a socket in the
# test's folder: nothing touches the user's tmux server, and its shells keep no
# history (HISTFILE is /dev/null for every shell the server starts).
tm() { tmux -S "$WORK/tmux.socket" "$@"; }
export HISTFILE=/dev/null

cleanup() {
  tm kill-server 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

# A test that cannot run here says so and is counted as skipped, never passed.
skip() { echo "SKIP: $*"; exit 77; }

fail() { echo "FAIL: $*" >&2; FAILURES=$((FAILURES + 1)); }
expect_eq() {  # label expected actual
  if [ "$2" != "$3" ]; then fail "$1: expected [$2], got [$3]"; fi
}
finish() {
  if [ "$FAILURES" -gt 0 ]; then echo "$FAILURES check(s) failed" >&2; exit 1; fi
  echo "all checks passed"
  exit 0
}

# Starts a shell in a detached tmux session (80x25 unless a size is given) that
# runs `script` (a file of commands) with the test's folder as its working
# directory. The script runs under a wrapper that records the terminal modes
# before and after and the exit status.
start_in_tmux() {  # script-body [columns rows]
  cat > "$WORK/inner.sh" <<INNER
cd "$WORK"
$1
INNER
  cat > "$WORK/wrap.sh" <<WRAP
# The Ctrl+C key reaches the whole process group, this wrapper included: it
# survives it (children get the default disposition back) to record the end.
trap 'true' INT
stty -g > "$WORK/stty.before"
bash "$WORK/inner.sh"
echo \$? > "$WORK/status.tmp"
stty -g > "$WORK/stty.after"
mv "$WORK/status.tmp" "$WORK/status"
exec sleep 600
WRAP
  tm -f /dev/null new-session -d -s "$SESSION" -x "${2:-80}" -y "${3:-25}" \
    "bash --norc --noprofile $WORK/wrap.sh"
}

screen() { tm capture-pane -p -t "$SESSION"; }
row() { screen | sed -n "${1}p" | sed 's/[[:space:]]*$//'; }
cursor() { tm display -p -t "$SESSION" '#{cursor_y} #{cursor_x} #{cursor_flag}'; }

wait_for() {  # text [seconds]
  local limit=$(( ${2:-10} * 20 ))
  local text="$1"
  # The pane's rows come without their trailing blanks.
  while [ "${text% }" != "$text" ]; do text="${text% }"; done
  for _ in $(seq "$limit"); do
    if screen | grep -qF -- "$text"; then return 0; fi
    sleep 0.05
  done
  fail "timed out waiting for [$1]"; screen >&2; return 1
}

wait_status() {  # [seconds]
  local limit=$(( ${1:-10} * 20 ))
  for _ in $(seq "$limit"); do
    [ -f "$WORK/status" ] && { cat "$WORK/status"; return 0; }
    sleep 0.05
  done
  fail "the program did not end"; screen >&2; echo "none"
}

# Types text literally, and does not wait: a test that needs the echo waits for
# it (wait_for, wait_at).
type_text() { tm send-keys -t "$SESSION" -l -- "$1"; }
press() { tm send-keys -t "$SESSION" "$@"; }

# The program's own pause: the return prompt waits a fifth of a second before
# it reads its key, and drops what is typed meanwhile. Nothing on the screen
# shows when that pause is over, so this waits a fixed time before the key:
# the pause and the step to the read behind it, with room to spare.
wait_out_the_pause() { sleep 0.5; }

# The pane's row (1-based) that holds the cursor, and the cursor's column (0-based).
cursor_row() { echo $(($(cursor | cut -d' ' -f1) + 1)); }
cursor_column() { cursor | cut -d' ' -f2; }

# Waits until the cursor stands right after `text` at the start of its row: a
# question asked again shows the same text as the one before, a row further down.
wait_at() {  # text [label]
  local want=${#1}
  for _ in $(seq 200); do
    if [ "$(row "$(cursor_row)")" = "${1% }" ] && [ "$(cursor_column)" = "$want" ]; then
      return 0
    fi
    sleep 0.05
  done
  fail "${2:-}: the cursor is not after [$1]: row [$(row "$(cursor_row)")], column $(cursor_column)"
  screen >&2
  return 1
}

# Resizes the window and waits until the pane's terminal has the new size: tmux
# passes it on a moment after its own window changes.
resize_to() {  # columns rows
  tm resize-window -t "$SESSION" -x "$1" -y "$2"
  local tty
  tty=$(tm display -p -t "$SESSION" '#{pane_tty}')
  for _ in $(seq 100); do
    [ "$(stty -F "$tty" size 2>/dev/null)" = "$2 $1" ] && return 0
    sleep 0.02
  done
  fail "the terminal did not get the size $1x$2"
}

# What the program writes to the terminal, as the pane receives it, copied into
# $WORK/sent from the moment copy_output is called.
copy_output() {
  : > "$WORK/sent"
  tm pipe-pane -t "$SESSION" -O "cat >> '$WORK/sent'"
}
output_size() { stat -c %s "$WORK/sent"; }
# Waits until the copy has caught up with what the pane got (its size stays the
# same for a tenth of a second), and prints its size.
output_settled() {
  local last now
  last=$(output_size)
  for _ in $(seq 50); do
    sleep 0.1
    now=$(output_size)
    [ "$now" = "$last" ] && break
    last=$now
  done
  echo "$last"
}
# Waits until the copy holds more than `size` bytes (the answer to a key that
# changes nothing on the screen, such as the cursor's shape), then until it has
# caught up; prints its size.
output_after() {  # size
  for _ in $(seq 100); do [ "$(output_size)" -gt "$1" ] && break; sleep 0.05; done
  output_settled
}

# Runs a command with its standard output a pipe whose reader has already
# gone, so that its first write fails with EPIPE (and SIGPIPE): a named pipe in
# the test's folder, opened for writing while the shell holds it open for
# reading too, which it then closes. Returns the command's status.
with_reader_gone() {  # command...
  local pipe=$WORK/reader-gone.pipe reader writer status
  rm -f "$pipe"
  mkfifo "$pipe"
  exec {reader}<> "$pipe"
  exec {writer}> "$pipe"
  exec {reader}<&-
  "$@" >&"$writer" {writer}>&-
  status=$?
  exec {writer}>&-
  rm -f "$pipe"
  return "$status"
}

velmor_pid() {
  local p
  for p in $(pgrep -x velmor); do
    [ "$(readlink "/proc/$p/cwd" 2>/dev/null)" = "$WORK" ] && { echo "$p"; return; }
  done
}

expect_terminal_restored() {
  expect_eq "stty settings" "$(cat "$WORK/stty.before")" "$(cat "$WORK/stty.after" 2>/dev/null)"
  expect_eq "cursor visible" "1" "$(cursor | cut -d' ' -f3)"
  expect_eq "no alternate screen" "0" "$(tm display -p -t "$SESSION" '#{alternate_on}')"
  expect_eq "scroll region" "0-$(($(tm display -p -t "$SESSION" '#{pane_height}') - 1))" \
    "$(tm display -p -t "$SESSION" '#{scroll_region_upper}-#{scroll_region_lower}')"
}
