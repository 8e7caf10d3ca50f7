#!/usr/bin/env bash
# Real disk faults, end to end, with the answers from a file and the output to
# a file: a disk that fills up (a small tmpfs), a read-only page file, a folder
# where the page file should be, a read-only mount, the page file as a link to
# /dev/null, and a file where the folder wtools should be. Each run must end
# through the end sequence with the report of the right error and its exit
# code, and leave the page file as the fault allows. Needs root (mounts, and a
# second user for the read-only file).
source "$(dirname "$0")/lib.sh"
export LC_ALL=C

if [ "$(id -u)" -ne 0 ]; then
  skip "the disk faults need root (tmpfs mounts, a second user)"
fi

MOUNTS=()
USERDIR=""
unmount_all() {
  local m
  for m in "${MOUNTS[@]}"; do umount "$m" 2>/dev/null || umount -l "$m" 2>/dev/null; done
  MOUNTS=()
}
trap 'unmount_all; [ -n "$USERDIR" ] && rm -rf "$USERDIR"; cleanup' EXIT

PAGE=$(getconf PAGESIZE)
probe="$WORK/probe"
mkdir "$probe"
if ! mount -t tmpfs -o size=$((2 * PAGE)) tmpfs "$probe" 2>/dev/null; then
  skip "this machine does not let root mount a tmpfs"
fi
umount "$probe"

# A folder that is drive C:, with wtools in it, on a tmpfs of `pages` pages.
mount_drive() {  # folder pages
  mkdir -p "$1"
  mount -t tmpfs -o "size=$(( $2 * PAGE )),mode=0755" tmpfs "$1" || { fail "mount $1"; return 1; }
  MOUNTS+=("$1")
  mkdir "$1/wtools"
}
# The pages of the tmpfs that are still free.
free_pages() { echo $(( $(stat -f -c '%a' "$1") )); }

# One run in `drive`: exit code, the report's message (empty: no report, the
# output ends with the last answer's line end).
run_in() {  # label drive answers status message [command prefix...]
  local label=$1 drive=$2 answers=$3 want_status=$4 want_message=$5
  shift 5
  (cd "$drive" && timeout 10 "$@" "$VELMOR" < "$answers" > "$WORK/out.txt" 2> "$WORK/err.txt")
  local status=$?
  expect_eq "$label: exit code" "$want_status" "$status"
  local last
  last=$(tail -n 1 "$WORK/out.txt")
  if [ -n "$want_message" ]; then
    [[ $last =~ ^"$want_message in module VELMOR   at address "[0-9A-F]{4}:[0-9A-F]{4}$'\r'$ ]] ||
      fail "$label: the report is [$last], expected [$want_message in module VELMOR ...]"
  else
    [[ $last == "Email address? ? "*$'\r' ]] || fail "$label: output does not end with the last answer: [$last]"
  fi
  [ -s "$WORK/err.txt" ] && fail "$label: standard error: $(head -c 300 "$WORK/err.txt")"
}

# Answers that make a page of more than a page of memory: every answer holds
# 255 characters, each its own letter.
long="$WORK/long.answers"
for letter in t k l m n b c o p q r e; do printf "%0255d\n" 0 | tr 0 "$letter"; done > "$long"
mkdir "$WORK/plain" "$WORK/plain/wtools"
(cd "$WORK/plain" && "$VELMOR" < "$long" > /dev/null)
LONG_PAGE="$WORK/long.htm"
cp "$WORK/plain/wtools/index.htm" "$LONG_PAGE"
[ "$(wc -c < "$LONG_PAGE")" -gt "$PAGE" ] || fail "the long page does not pass $PAGE bytes"

# Disk full. Room for one page of the page file: the blocks up to it reach the
# disk, the one that does not fit comes up short. No room at all: the first
# block is refused, nothing reaches the file.
for room in 1 0; do
  drive="$WORK/full$room"
  mount_drive "$drive" 2 || continue
  head -c $(( (2 - room) * PAGE )) /dev/zero > "$drive/filler"
  expect_eq "disk full ($room page free): the free room" "$room" "$(free_pages "$drive")"
  answers=$long; [ "$room" -eq 0 ] && answers="$FIXTURES/typical.answers"
  run_in "disk full ($room page free)" "$drive" "$answers" 61 "Disk full"
  page="$drive/wtools/index.htm"
  expect_eq "disk full ($room page free): bytes on the disk" $(( room * PAGE )) "$(wc -c < "$page")"
  cmp -s "$page" <(head -c $(( room * PAGE )) "$LONG_PAGE") ||
    fail "disk full ($room page free): the file is not the start of the page"
done

# A read-only page file, for a user other than root (root may write it anyway).
USERDIR=$(mktemp -d)
chmod 755 "$USERDIR"
mkdir "$USERDIR/wtools"
printf 'old page' > "$USERDIR/wtools/index.htm"
chmod 444 "$USERDIR/wtools/index.htm"
if command -v setpriv > /dev/null && setpriv --reuid=65534 --regid=65534 --clear-groups true 2>/dev/null; then
  chown -R 65534:65534 "$USERDIR/wtools"
  run_in "read-only page file" "$USERDIR" "$FIXTURES/typical.answers" 75 "Path/File access error" \
    setpriv --reuid=65534 --regid=65534 --clear-groups --
  expect_eq "read-only page file: its content" "old page" "$(cat "$USERDIR/wtools/index.htm")"
elif command -v chattr > /dev/null && chattr +i "$USERDIR/wtools/index.htm" 2>/dev/null; then
  run_in "immutable page file" "$USERDIR" "$FIXTURES/typical.answers" 75 "Path/File access error"
  expect_eq "immutable page file: its content" "old page" "$(cat "$USERDIR/wtools/index.htm")"
  chattr -i "$USERDIR/wtools/index.htm"
else
  echo "SKIP: neither setpriv nor chattr +i can make a page file read-only for this process"
fi

# A folder where the page file should be.
drive="$WORK/folder"
mkdir -p "$drive/wtools/index.htm"
run_in "folder as the page file" "$drive" "$FIXTURES/typical.answers" 75 "Path/File access error"
[ -d "$drive/wtools/index.htm" ] || fail "folder as the page file: the folder is gone"
expect_eq "folder as the page file: left empty" "" "$(ls -A "$drive/wtools/index.htm")"

# A read-only mount: with an old page (which stays as it was) and without one
# (nothing is created).
for old in yes no; do
  drive="$WORK/ro-$old"
  mount_drive "$drive" 2 || continue
  [ "$old" = yes ] && printf 'old page' > "$drive/wtools/index.htm"
  mount -o remount,ro "$drive" || { fail "remount $drive read-only"; continue; }
  run_in "read-only mount (old page: $old)" "$drive" "$FIXTURES/typical.answers" 70 "Permission denied"
  if [ "$old" = yes ]; then
    expect_eq "read-only mount: the old page" "old page" "$(cat "$drive/wtools/index.htm")"
  else
    [ -e "$drive/wtools/index.htm" ] && fail "read-only mount: a page file appeared"
  fi
done

# The page file as a link to /dev/null: a character device; the run is whole.
drive="$WORK/null"
mkdir -p "$drive/wtools"
ln -s /dev/null "$drive/wtools/index.htm"
run_in "page file linked to /dev/null" "$drive" "$FIXTURES/typical.answers" 0 ""
expect_eq "the link stays" "/dev/null" "$(readlink "$drive/wtools/index.htm")"
[ -c /dev/null ] || fail "/dev/null is no longer a character device"

# A file where the folder wtools should be.
drive="$WORK/file"
mkdir -p "$drive"
printf 'not a folder' > "$drive/wtools"
run_in "wtools is a file" "$drive" "$FIXTURES/typical.answers" 76 "Path not found"
expect_eq "wtools is a file: unchanged" "not a folder" "$(cat "$drive/wtools")"

unmount_all
finish
