#!/usr/bin/env bash
# Links on the way to the page file, end to end: a link is followed only when
# the user running VELMOR or root owns it. Another user's link, at wtools or at
# index.htm, dangling or not, ends the run with "Path/File access error" (75)
# before the first question and passes nothing through; the user's own link to
# a web folder, the user's own dangling link and root's link to /dev/null work.
# Needs root, to give links to other users, and setpriv, to run as one.
source "$(dirname "$0")/lib.sh"
export LC_ALL=C

[ "$(id -u)" -eq 0 ] || skip "another user's links need root to make"
USER_ID=65534
as_user() { setpriv --reuid=$USER_ID --regid=$USER_ID --clear-groups -- "$@"; }
command -v setpriv > /dev/null && as_user true 2> /dev/null || skip "setpriv cannot run as user $USER_ID"
# The user reaches the test's folders.
chmod 755 "$WORK"
as_user test -x "$WORK" || skip "user $USER_ID cannot reach $WORK"

# A folder for one case, owned by the user: drive C: is its folder c, and a
# file outside.htm and a folder web lie beside it.
make_case() {  # name
  local dir="$WORK/$1"
  mkdir -p "$dir/c" "$dir/web"
  printf 'keep' > "$dir/outside.htm"
  chown -R $USER_ID:$USER_ID "$dir"
  echo "$dir"
}

# One run with the typical answers in the case's drive C:, as root or as the user.
run_case() {  # label dir who status message
  local label=$1 dir=$2 who=$3 want_status=$4 want_message=$5
  local prefix=()
  [ "$who" = user ] && prefix=(setpriv --reuid=$USER_ID --regid=$USER_ID --clear-groups --)
  (cd "$dir/c" && timeout 10 "${prefix[@]}" "$VELMOR" < "$FIXTURES/typical.answers" \
    > "$WORK/out.txt" 2> "$WORK/err.txt")
  expect_eq "$label: exit code" "$want_status" "$?"
  local last
  last=$(tail -n 1 "$WORK/out.txt")
  if [ -n "$want_message" ]; then
    [[ $last =~ ^"$want_message in module VELMOR   at address "[0-9A-F]{4}:[0-9A-F]{4}$'\r'$ ]] ||
      fail "$label: the report is [$last], expected [$want_message in module VELMOR ...]"
    # The run ends at the open, before the first question.
    grep -q 'Title' "$WORK/out.txt" && fail "$label: a question was asked"
  else
    [[ $last == "Email address? ? "*$'\r' ]] || fail "$label: output does not end with the last answer: [$last]"
  fi
  [ -s "$WORK/err.txt" ] && fail "$label: standard error: $(head -c 300 "$WORK/err.txt")"
}

# Nothing outside drive C: changed: outside.htm kept, web empty, nothing else beside c.
expect_outside_untouched() {  # label dir
  expect_eq "$1: outside.htm" "keep" "$(cat "$2/outside.htm")"
  expect_eq "$1: web" "" "$(ls -A "$2/web")"
  expect_eq "$1: beside drive C:" "c outside.htm web" "$(ls "$2" | tr '\n' ' ' | sed 's/ $//')"
}

# Another user's links, with root running VELMOR: the user is "another user" to root.
dir=$(make_case foreign-page)
mkdir "$dir/c/wtools"
ln -s ../../outside.htm "$dir/c/wtools/index.htm"
chown -h $USER_ID:$USER_ID "$dir/c/wtools" "$dir/c/wtools/index.htm"
run_case "another user's page link to a file outside" "$dir" root 75 "Path/File access error"
expect_outside_untouched "another user's page link" "$dir"

dir=$(make_case foreign-dangling)
mkdir "$dir/c/wtools"
ln -s ../../web/new.htm "$dir/c/wtools/index.htm"
chown -h $USER_ID:$USER_ID "$dir/c/wtools" "$dir/c/wtools/index.htm"
run_case "another user's dangling page link" "$dir" root 75 "Path/File access error"
expect_outside_untouched "another user's dangling page link" "$dir"

dir=$(make_case foreign-folder)
ln -s ../web "$dir/c/wtools"
chown -h $USER_ID:$USER_ID "$dir/c/wtools"
run_case "another user's wtools link to a folder" "$dir" root 75 "Path/File access error"
expect_outside_untouched "another user's wtools link" "$dir"

# The user's own links and root's, with the user running VELMOR.
dir=$(make_case own-folder)
ln -s ../web "$dir/c/wtools"
chown -h $USER_ID:$USER_ID "$dir/c/wtools"
run_case "the user's own wtools link to a web folder" "$dir" user 0 ""
cmp -s "$dir/web/index.htm" "$FIXTURES/typical.htm" || fail "own wtools link: the page is not in the web folder"

dir=$(make_case own-dangling)
mkdir "$dir/c/wtools"
ln -s ../../web/new.htm "$dir/c/wtools/index.htm"
chown -h $USER_ID:$USER_ID "$dir/c/wtools" "$dir/c/wtools/index.htm"
run_case "the user's own dangling page link" "$dir" user 0 ""
cmp -s "$dir/web/new.htm" "$FIXTURES/typical.htm" || fail "own dangling link: the page is not the file it names"

dir=$(make_case root-null)
mkdir "$dir/c/wtools"
chown $USER_ID:$USER_ID "$dir/c/wtools"
ln -s /dev/null "$dir/c/wtools/index.htm"
run_case "root's page link to /dev/null" "$dir" user 0 ""
expect_eq "root's link to /dev/null stays" "/dev/null" "$(readlink "$dir/c/wtools/index.htm")"
[ -c /dev/null ] || fail "/dev/null is no longer a character device"

finish
