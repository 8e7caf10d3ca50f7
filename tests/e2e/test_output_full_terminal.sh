#!/usr/bin/env bash
# Keys from a terminal (tmux, 80x25), the transcript into a full device
# (/dev/full): the first flush fails, the run ends with 61, and its report goes
# to standard error, which is the same terminal. The user must still see it
# once the run has ended: nothing the run draws afterwards may clear it away.
source "$(dirname "$0")/lib.sh"
[ -c /dev/full ] || skip "no /dev/full"

start_in_tmux '"'"$VELMOR"'" > /dev/full'
expect_eq "transcript into /dev/full from a terminal: status" 61 "$(wait_status 10)"
screen | grep -qF "Disk full in module VELMOR   at address" ||
  fail "the report is not on the terminal after the run: [$(screen | tr -s '\n' '|')]"
finish
