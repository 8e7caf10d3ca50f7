#!/usr/bin/env bash
# A umask that takes the owner's write permission away (0222), for a user other
# than root (root may write any file). The page that the run creates is then
# read-only, and the run writes it all the same, through the descriptor that
# the create gave. A later run with an ordinary umask finds a read-only page:
# that is the user's own to mend (75), and it is left as it is.
source "$(dirname "$0")/lib.sh"
export LC_ALL=C

if [ "$(id -u)" -ne 0 ]; then
  as_user() { "$@"; }
elif command -v setpriv > /dev/null && setpriv --reuid=65534 --regid=65534 --clear-groups true 2> /dev/null; then
  as_user() { setpriv --reuid=65534 --regid=65534 --clear-groups -- "$@"; }
else
  skip "no user other than root to run as (setpriv)"
fi

# A drive of the user's own, which the user can reach.
DRIVE=$(mktemp -d)
# The program as the user can run it: the build folder may lie under a folder
# that only its owner may enter (a clone in /root), so the run gets a copy in a
# scratch folder that every user may enter.
PROGRAM_FOLDER=$(mktemp -d)
trap 'rm -rf "$DRIVE" "$PROGRAM_FOLDER"; cleanup' EXIT
chmod 755 "$PROGRAM_FOLDER"
cp "$VELMOR" "$PROGRAM_FOLDER/velmor"
chmod 755 "$PROGRAM_FOLDER/velmor"
as_user test -x "$PROGRAM_FOLDER/velmor" ||
  skip "the user cannot reach the scratch folder $PROGRAM_FOLDER to run the program"
mkdir "$DRIVE/wtools"
chmod 755 "$DRIVE"
[ "$(id -u)" -eq 0 ] && chown -R 65534:65534 "$DRIVE"
PAGE="$DRIVE/wtools/index.htm"

run_with_umask() {  # umask
  (cd "$DRIVE" && as_user bash -c "umask $1; exec \"\$0\"" "$PROGRAM_FOLDER/velmor" \
    < "$FIXTURES/typical.answers" > "$WORK/out.txt" 2> "$WORK/err.txt")
}

run_with_umask 0222
expect_eq "umask 0222: exit code" 0 "$?"
cmp -s "$PAGE" "$FIXTURES/typical.htm" || fail "umask 0222: the page is not the typical page ($(wc -c < "$PAGE") bytes)"
expect_eq "umask 0222: the page's mode" "444" "$(stat -c %a "$PAGE")"
[ -s "$WORK/err.txt" ] && fail "umask 0222: standard error: $(head -c 300 "$WORK/err.txt")"

run_with_umask 0022
expect_eq "a later run: exit code" 75 "$?"
last=$(tail -n 1 "$WORK/out.txt")
[[ $last =~ ^"Path/File access error in module VELMOR   at address "[0-9A-F]{4}:[0-9A-F]{4}$'\r'$ ]] ||
  fail "a later run: the report is [$last]"
cmp -s "$PAGE" "$FIXTURES/typical.htm" || fail "a later run: the read-only page changed"

finish
