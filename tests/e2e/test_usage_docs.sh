#!/usr/bin/env bash
# What the README and the manual say of the arguments: --help and --version
# answer on standard output with status 0, any other argument is one line on
# standard error and status 2, and none of them opens or creates a file. The
# version is the one the manual carries.
source "$(dirname "$0")/lib.sh"
BUILD=$(dirname "$(dirname "$VELMOR")")
mkdir "$WORK/empty"
cd "$WORK/empty"

# run ARG...: the program in a folder without wtools, away from any terminal.
run() {
  setsid -w "$VELMOR" "$@" < /dev/null > ../out.txt 2> ../err.txt
  echo $? > ../status.txt
}
run --help

expect_eq "--help: status" 0 "$(cat ../status.txt)"
grep -qF "wtools/index.htm" ../out.txt || fail "--help does not name wtools/index.htm"
expect_eq "--help: standard error" "" "$(cat ../err.txt)"

run --version
expect_eq "--version: status" 0 "$(cat ../status.txt)"
grep -qi "velmor" ../out.txt || fail "--version does not name the program"
version=$(sed -n 's/^\.TH .*"velmor \([^"]*\)".*/\1/p' "$BUILD/velmor.1" 2> /dev/null)
[ -z "$version" ] || grep -qF -- "$version" ../out.txt ||
  fail "--version [$(head -n 1 ../out.txt)] does not give the manual's version $version"

run --no-such-option
expect_eq "usage error: status" 2 "$(cat ../status.txt)"
expect_eq "usage error: lines on standard error" 1 "$(wc -l < ../err.txt)"
grep -qF -- "--no-such-option" ../err.txt || fail "the usage error does not name the argument"
grep -qF -- "--help" ../err.txt || fail "the usage error does not point to --help"
expect_eq "usage error: standard output" "" "$(cat ../out.txt)"

expect_eq "files made by the arguments" "" "$(ls -A)"
finish
