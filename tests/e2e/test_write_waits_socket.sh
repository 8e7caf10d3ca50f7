#!/usr/bin/env bash
# Standard output a socket whose reader never reads (a supervisor's stream that
# stalls): the transcript's write waits once the socket's buffer is full. Like
# a pipe nobody drains, that wait must end when SIGTERM comes: the run ends by
# it (143), the terminal untouched (both streams are redirected).
source "$(dirname "$0")/lib.sh"
command -v perl > /dev/null || skip "no perl to make a socket pair"

# Many lines refused with "Redo from start", then the answers: the transcript
# is far larger than the socket's buffer.
for (( i = 0; i < 3000; i++ )); do echo 'a,b,c'; done > "$WORK/many.answers"
cat "$FIXTURES/typical.answers" >> "$WORK/many.answers"

# Prints how the run ended: "signal N", "exit N", or "hung" when SIGTERM did
# not end it within five seconds (it is then killed).
ending=$(cd "$WORK" && perl -MSocket -MPOSIX=WNOHANG -e '
  my ($velmor, $answers) = @ARGV;
  socketpair(my $reader, my $writer, AF_UNIX, SOCK_STREAM, PF_UNSPEC) or die "socketpair: $!";
  setsockopt($writer, SOL_SOCKET, SO_SNDBUF, 4096);
  setsockopt($reader, SOL_SOCKET, SO_RCVBUF, 4096);
  my $pid = fork() // die "fork: $!";
  if ($pid == 0) {
    close $reader;
    open(STDIN, "<", $answers) or die;
    open(STDOUT, ">&", $writer) or die;
    exec $velmor or die;
  }
  close $writer;
  sleep 1;
  kill "TERM", $pid;
  my $end = time + 5;
  while (time < $end) {
    if (waitpid($pid, WNOHANG) == $pid) {
      print(($? & 127) ? "signal " . ($? & 127) : "exit " . ($? >> 8));
      exit 0;
    }
    select(undef, undef, undef, 0.1);
  }
  kill "KILL", $pid;
  waitpid($pid, 0);
  print "hung";
' "$VELMOR" "$WORK/many.answers")

expect_eq "SIGTERM while the transcript waits on a socket" "signal 15" "$ending"
finish
