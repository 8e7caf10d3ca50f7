#!/usr/bin/env bash
# `cmake --install` into a prefix of the test's own: the program, stripped, and its manual
# page land under the prefix and nowhere else, the installed program makes the
# example page, the manual renders without a warning and holds every section and
# exit status, and man finds it from the PATH as it would under ~/.local.
source "$(dirname "$0")/lib.sh"
SOURCE=$(cd "$(dirname "$0")/../.." && pwd)
PREFIX=$WORK/prefix

command -v man > /dev/null || command -v groff > /dev/null || skip "neither man nor groff is installed"
# The build folder holds the program (in src/) and its CMakeCache.txt.
BUILD=$(dirname "$(dirname "$VELMOR")")
[ -f "$BUILD/CMakeCache.txt" ] || skip "the program is not in a CMake build folder"

cmake --install "$BUILD" --prefix "$PREFIX" > "$WORK/install.log" 2>&1
expect_eq "install status" 0 $?
expect_eq "installed files" "bin/velmor share/man/man1/velmor.1" \
  "$(cd "$PREFIX" 2> /dev/null && find . -type f -o -type l | sed 's|^\./||' | sort | tr '\n' ' ' | sed 's/ $//')"
# Everything the install wrote, by its own record: nothing outside the prefix.
outside=$(grep -v "^$PREFIX/" "$BUILD/install_manifest.txt")
expect_eq "written outside the prefix" "" "$outside"
[ -x "$PREFIX/bin/velmor" ] || fail "the installed program is not executable"
# Stripped: no symbol table and no debug information on the user's PATH.
if command -v readelf > /dev/null; then
  sections=$(readelf -S -W "$PREFIX/bin/velmor" 2> /dev/null)
  [[ $sections == *" .text "* ]] || fail "readelf cannot read the installed program"
  [[ $sections == *".symtab"* || $sections == *".debug_"* ]] && fail "the installed program is not stripped"
fi

cd "$WORK"
"$PREFIX/bin/velmor" < "$SOURCE/examples/answers.txt" > /dev/null 2>&1
expect_eq "installed program: status" 0 $?
cmp -s wtools/index.htm "$FIXTURES/example.htm" || fail "installed program: the page differs"

PAGE=$PREFIX/share/man/man1/velmor.1
export LC_ALL=C.UTF-8 MANWIDTH=80 MAN_DISABLE_SECCOMP=1
if command -v groff > /dev/null; then
  expect_eq "groff warnings" "" "$(groff -man -ww -z "$PAGE" 2>&1)"
fi
if command -v man > /dev/null; then
  man --warnings -l "$PAGE" > rendered.txt 2> warnings.txt
  expect_eq "man -l status" 0 $?
  expect_eq "man -l warnings" "" "$(cat warnings.txt)"
  # man-db looks beside each folder of the PATH (bin/../share/man), as it does
  # for ~/.local/bin.
  found=$(env -u MANPATH PATH="$PREFIX/bin:$PATH" man -w velmor 2>&1)
  expect_eq "man finds the page from the PATH" "$PAGE" "$found"
else
  groff -man -Tutf8 "$PAGE" 2> /dev/null | sed 's/.\x08//g' > rendered.txt
fi

for section in NAME SYNOPSIS DESCRIPTION OPTIONS FILES ENVIRONMENT "EXIT STATUS" EXAMPLES; do
  grep -qx "$section" rendered.txt || fail "the manual has no section $section"
done
grep -qE "^ +Editing an answer$" rendered.txt || fail "the manual does not list the editing keys"
# Every status a run can end with has its entry, with the system's message.
statuses=$(sed -n '/^EXIT STATUS$/,/^EXAMPLES$/p' rendered.txt | grep -oE '^ {7}[0-9][0-9, ]*' | tr -cs '0-9' ' ')
for status in 0 1 2 7 52 53 55 57 61 62 67 70 75 76 129 130 143; do
  [[ " $statuses " == *" $status "* ]] || fail "EXIT STATUS has no entry for $status"
done
exit_text=$(sed -n '/^EXIT STATUS$/,/^EXAMPLES$/p' rendered.txt | tr -s ' \n' '  ')
for message in "Out of memory" "Bad file name or number" "File not found" "File already open" \
               "Device I/O error" "Disk full" "Input past end of file" "Too many files" \
               "Permission denied" "Path/File access error" "Path not found"; do
  [[ $exit_text == *"\"$message\""* ]] || fail "EXIT STATUS does not quote \"$message\""
done
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$BUILD/CMakeCache.txt")
[ -z "$version" ] || grep -q "velmor $version" rendered.txt || fail "the manual does not carry version $version"

finish
