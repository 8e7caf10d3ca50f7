#!/usr/bin/env bash
# A disk that takes the page into the system's cache but cannot keep it: ext2
# on a loop device whose backing file sits on a full tmpfs. Every write of the
# run succeeds; only the sync before the close learns that the device could not
# store the blocks. The run must report it, as "Disk full" (61) or, where the
# kernel gives the device's failure as an I/O error, "Device I/O error" (57),
# and never end with 0. Needs root, a free loop device, mkfs.ext2 and a kernel
# that mounts ext2.
source "$(dirname "$0")/lib.sh"
export LC_ALL=C

[ "$(id -u)" -eq 0 ] || skip "a loop device and its mounts need root"
command -v losetup > /dev/null && command -v mkfs.ext2 > /dev/null || skip "no losetup or mkfs.ext2"

BACKING="$WORK/backing"
DRIVE="$WORK/drive"
LOOP=""
mkdir "$BACKING" "$DRIVE"
release() {
  if [ -n "$LOOP" ]; then
    umount "$DRIVE" 2> /dev/null || umount -l "$DRIVE" 2> /dev/null
    losetup -d "$LOOP" 2> /dev/null
  fi
  umount "$BACKING" 2> /dev/null || umount -l "$BACKING" 2> /dev/null
}
trap 'release; cleanup' EXIT

mount -t tmpfs -o size=8M tmpfs "$BACKING" 2> /dev/null || skip "this machine does not let root mount a tmpfs"
truncate -s 32M "$BACKING/ext2"
mkfs.ext2 -q -F "$BACKING/ext2" > /dev/null 2>&1 || skip "mkfs.ext2 cannot make a file system here"
LOOP=$(losetup -f --show "$BACKING/ext2" 2> /dev/null) || { LOOP=""; skip "no free loop device"; }
mount "$LOOP" "$DRIVE" 2> /dev/null || skip "ext2 on a loop device cannot be mounted here"
mkdir "$DRIVE/wtools"
sync
# The tmpfs under the device fills up: no block that the device has not stored
# yet can be stored now, although ext2 itself has room.
head -c 64M /dev/zero > "$BACKING/filler" 2> /dev/null
expect_eq "the backing tmpfs is full" 0 "$(stat -f -c %a "$BACKING")"

(cd "$DRIVE" && timeout 20 "$VELMOR" < "$FIXTURES/typical.answers" > "$WORK/out.txt" 2> "$WORK/err.txt")
status=$?
last=$(tail -n 1 "$WORK/out.txt")
case $status in
  61) message="Disk full" ;;
  57) message="Device I/O error" ;;
  *) message=""; fail "the run ended with $status, not with 61 or 57: [$last]" ;;
esac
if [ -n "$message" ]; then
  [[ $last =~ ^"$message in module VELMOR   at address "[0-9A-F]{4}:[0-9A-F]{4}$'\r'$ ]] ||
    fail "the report is [$last], expected [$message in module VELMOR ...]"
fi
[ -s "$WORK/err.txt" ] && fail "standard error: $(head -c 300 "$WORK/err.txt")"
echo "a device that cannot keep the page: status $status, [${last%$'\r'}]"

finish
