#!/usr/bin/env bash
# The README's try-it command on a fresh copy of the repository, on a machine
# without GoogleTest: it builds the program alone and runs it, twice in the same
# shell, and leaves that shell where it stood. The command is taken from the
# README itself, so the two cannot drift apart.
source "$(dirname "$0")/lib.sh"
SOURCE=$(cd "$(dirname "$0")/../.." && pwd)
CLONE=$WORK/clone

command -v git > /dev/null || skip "git is not installed"
git -C "$SOURCE" rev-parse --is-inside-work-tree > /dev/null 2>&1 || skip "the source is not a git checkout"
command -v setsid > /dev/null || skip "setsid is not installed"

# The copy holds what a clone would after a commit: the tracked files and the
# new ones git does not ignore, as they stand, and no build.
mkdir "$CLONE"
git -C "$SOURCE" ls-files -z --cached --others --exclude-standard |
  tar -C "$SOURCE" --null --ignore-failed-read -T - -cf - 2> /dev/null | tar -C "$CLONE" -xf -
[ -f "$CLONE/CMakeLists.txt" ] || { fail "the copy of the repository is incomplete"; finish; }

# The first sh block after the heading "Try it".
TRY_IT=$(awk '/^## Try it/ { found = 1; next }
              found && /^```sh$/ { inside = 1; next }
              inside && /^```$/ { exit }
              inside { print }' "$CLONE/README.md")
[ -n "$TRY_IT" ] || { fail "the README has no try-it command"; finish; }
export TRY_IT CLONE WORK

# One shell pastes the command twice, answers from the example file; after each
# round the page is moved aside and the shell's folder noted.
cat > "$WORK/paste.sh" << 'PASTE'
cd "$CLONE"
for round in 1 2; do
  eval "$TRY_IT" < "$CLONE/examples/answers.txt" > "$WORK/out.$round" 2>&1
  echo $? > "$WORK/status.$round"
  pwd > "$WORK/pwd.$round"
  mv "$CLONE/try/wtools/index.htm" "$WORK/page.$round" 2> /dev/null
done
PASTE

# GoogleTest made invisible: in a mount namespace of the test's own, empty
# folders and files cover everything of it, so neither CMake nor the compiler
# can find it. Without that right, when GoogleTest is there, CMake is told not to
# look for it, which proves less (the headers stay in reach).
gtest_visible() { printf '#include <gtest/gtest.h>\n' | g++ -x c++ -fsyntax-only - 2> /dev/null; }
cat > "$WORK/hide.sh" << 'HIDE'
mkdir -p "$WORK/nothing" && : > "$WORK/nothing.file"
for path in /usr/include/g[mt][eo][sc][tk] /usr/local/include/g[mt][eo][sc][tk] \
            /usr/src/googletest /usr/src/gtest /usr/src/gmock \
            /usr/lib/cmake/GTest /usr/lib/*/cmake/GTest /usr/local/lib/cmake/GTest /usr/local/lib/*/cmake/GTest \
            /usr/lib/libg[mt][eo][sc][tk]* /usr/lib/*/libg[mt][eo][sc][tk]* /usr/local/lib/libg[mt][eo][sc][tk]* \
            /usr/lib/pkgconfig/g[mt][eo][sc][tk]* /usr/lib/*/pkgconfig/g[mt][eo][sc][tk]* \
            /usr/local/lib/pkgconfig/g[mt][eo][sc][tk]*; do
  case $path in *'*'* | *'['*) continue ;; esac
  if [ -d "$path" ]; then mount --bind "$WORK/nothing" "$path"
  elif [ -e "$path" ]; then mount --bind "$WORK/nothing.file" "$path"; fi || exit 70
done
printf '#include <gtest/gtest.h>\n' | g++ -x c++ -fsyntax-only - 2> /dev/null && exit 71
exec bash "$WORK/paste.sh"
HIDE
if ! gtest_visible; then
  hidden=absent
  setsid -w bash "$WORK/paste.sh" < /dev/null
elif [ "$(id -u)" -eq 0 ] && unshare --mount --propagation private true 2> /dev/null; then
  hidden=covered
  setsid -w unshare --mount --propagation private bash "$WORK/hide.sh" < /dev/null
  result=$?
  [ "$result" -eq 70 ] && fail "GoogleTest could not be covered"
  [ "$result" -eq 71 ] && fail "GoogleTest was still visible to the compiler"
else
  hidden=disabled
  mkdir "$WORK/shim"
  real_cmake=$(command -v cmake)
  cat > "$WORK/shim/cmake" << SHIM
#!/bin/sh
case \$1 in --build | --install | -E | -P | --version) exec "$real_cmake" "\$@" ;; esac
exec "$real_cmake" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON "\$@"
SHIM
  chmod +x "$WORK/shim/cmake"
  PATH="$WORK/shim:$PATH" setsid -w bash "$WORK/paste.sh" < /dev/null
fi
echo "GoogleTest: $hidden"

for round in 1 2; do
  expect_eq "round $round: status" 0 "$(cat "$WORK/status.$round" 2> /dev/null)"
  expect_eq "round $round: the shell's folder" "$CLONE" "$(cat "$WORK/pwd.$round" 2> /dev/null)"
  grep -qF 'Please input a Title for your Page? ' "$WORK/out.$round" ||
    fail "round $round: the first question was not shown"
  cmp -s "$WORK/page.$round" "$FIXTURES/example.htm" || fail "round $round: the page differs"
done
[ -e "$CLONE/build/tests" ] && fail "the tests were configured without GoogleTest"
[ "$FAILURES" -eq 0 ] || tail -n 30 "$WORK/out.1" >&2

# With GoogleTest in reach the same build finds it on its next configure and
# sets up the tests, but the try-it command still builds the program alone.
if [ "$hidden" != absent ]; then
  [ "$hidden" = disabled ] && cmake -U CMAKE_DISABLE_FIND_PACKAGE_GTest "$CLONE/build" > /dev/null
  (cd "$CLONE" && setsid -w bash -c "$TRY_IT" < examples/answers.txt > "$WORK/out.3" 2>&1)
  expect_eq "with GoogleTest: status" 0 $?
  [ -d "$CLONE/build/tests" ] || fail "with GoogleTest the tests were not configured"
  built=$(find "$CLONE/build/tests" -type f -name '*_tests' 2> /dev/null | wc -l)
  expect_eq "with GoogleTest: test programs built" 0 "$built"
fi

finish
