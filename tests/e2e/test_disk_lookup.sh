#!/usr/bin/env bash
# Finding the page file without regard to case, end to end and counted with
# strace: when wtools/index.htm exists as the program spells it, no folder is
# listed, and a run next to 100,000 other entries makes the same calls on files
# and folders as a run in an empty folder; only a page whose name differs in case costs a
# listing. A page that does not exist yet is opened, then created: each folder
# is read once for both. With both wtools/ and WTOOLS/ present, the lower-case
# page is the one written.
source "$(dirname "$0")/lib.sh"
export LC_ALL=C

command -v strace > /dev/null || skip "no strace on this machine"
strace -f -o /dev/null true 2> /dev/null || skip "strace cannot trace here"

ENTRIES=100000
# A drive C: with wtools in it; `big` fills a folder of it with other entries.
make_drive() {  # folder [folder-to-fill]
  mkdir -p "$1/wtools"
  if [ -n "${2:-}" ]; then
    (cd "$2" && seq -f 'entry%06g.htm' "$ENTRIES" | xargs touch)
  fi
}

# One run with the typical answers under strace; $WORK/calls holds the names
# of its calls on files and folders (those on memory vary from run to run with
# the environment and, in a sanitizer's build, with its runtime, whose leak
# check cannot run under strace).
traced_run() {  # label drive
  (cd "$2" && ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
    strace -f -o "$WORK/trace" -e trace=%file,%desc "$VELMOR" < "$FIXTURES/typical.answers" \
    > /dev/null 2> "$WORK/err.txt")
  expect_eq "$1: exit code" 0 "$?"
  [ -s "$WORK/err.txt" ] && fail "$1: standard error: $(head -c 300 "$WORK/err.txt")"
  # The call names alone: addresses, descriptors and times differ from run to run.
  sed -E 's/^[0-9]+ +//; s/\(.*//' "$WORK/trace" | grep -E '^[a-z_0-9]+$' > "$WORK/calls"
}
listings() { grep -c -E '^getdents(64)?$' "$WORK/calls"; }
# The folders opened to be read, each read of a folder one.
folder_reads() { grep -c -E '^[0-9]+ +openat\([0-9]+, "\.", O_RDONLY' "$WORK/trace"; }

# The exact names exist, beside 100,000 other entries in wtools: nothing is listed.
small="$WORK/small"
make_drive "$small"
printf 'old page' > "$small/wtools/index.htm"
traced_run "beside nothing" "$small"
cp "$WORK/calls" "$WORK/calls.small"
expect_eq "beside nothing: folder listings" 0 "$(listings)"

big="$WORK/big"
make_drive "$big" "$big/wtools"

# The first run: no page yet beside the 100,000 entries. wtools is read once,
# for the open that finds no page and the create that follows it.
traced_run "no page yet" "$big"
expect_eq "no page yet: folder reads" 1 "$(folder_reads)"
cmp -s "$big/wtools/index.htm" "$FIXTURES/typical.htm" || fail "no page yet: the page differs"
echo "no page yet beside $ENTRIES entries: wtools read $(folder_reads) time(s), in $(listings) getdents calls"

# The same with the folder's name in another case: C: and WTools once each.
mv "$big/wtools" "$big/WTools"
rm "$big/WTools/index.htm"
traced_run "no page yet in WTools" "$big"
expect_eq "no page yet in WTools: folder reads" 2 "$(folder_reads)"
cmp -s "$big/WTools/index.htm" "$FIXTURES/typical.htm" || fail "no page yet in WTools: the page differs"
mv "$big/WTools" "$big/wtools"

printf 'old page' > "$big/wtools/index.htm"
traced_run "beside $ENTRIES entries" "$big"
expect_eq "beside $ENTRIES entries: folder listings" 0 "$(listings)"
cmp -s "$big/wtools/index.htm" "$FIXTURES/typical.htm" || fail "beside $ENTRIES entries: the page differs"
cmp -s "$WORK/calls" "$WORK/calls.small" ||
  fail "beside $ENTRIES entries: other calls than beside nothing: $(diff "$WORK/calls.small" "$WORK/calls" | head -5)"
echo "beside $ENTRIES entries: $(wc -l < "$WORK/calls") calls on files and folders, $(listings) folder reads;" \
  "beside nothing: $(wc -l < "$WORK/calls.small") calls"

# The names in upper case, as the path writes them: found without a listing.
mv "$big/wtools/index.htm" "$big/wtools/INDEX.HTM"
mv "$big/wtools" "$big/WTOOLS"
traced_run "WTOOLS/INDEX.HTM" "$big"
expect_eq "WTOOLS/INDEX.HTM: folder listings" 0 "$(listings)"
cmp -s "$big/WTOOLS/INDEX.HTM" "$FIXTURES/typical.htm" || fail "WTOOLS/INDEX.HTM: the page differs"

# Names in neither spelling: each folder on the way is listed, and the page
# that differs in case is written, with no second folder or page beside it.
mv "$big/WTOOLS/INDEX.HTM" "$big/WTOOLS/Index.Htm"
mv "$big/WTOOLS" "$big/WTools"
traced_run "WTools/Index.Htm" "$big"
count=$(listings)
[ "$count" -gt 0 ] || fail "WTools/Index.Htm: no folder was listed"
cmp -s "$big/WTools/Index.Htm" "$FIXTURES/typical.htm" || fail "WTools/Index.Htm: the page differs"
expect_eq "WTools/Index.Htm: no second folder" "WTools" "$(ls "$big")"
expect_eq "WTools/Index.Htm: no second page" "Index.Htm" "$(ls "$big/WTools" | grep -ix index.htm)"
echo "WTools/Index.Htm beside $ENTRIES entries: $count folder reads"

# Both spellings: the program's own, wtools/index.htm, is written; the other stays.
both="$WORK/both"
make_drive "$both"
mkdir "$both/WTOOLS"
printf 'old page' > "$both/wtools/index.htm"
printf 'old page' > "$both/wtools/INDEX.HTM"
printf 'old page' > "$both/WTOOLS/INDEX.HTM"
traced_run "both spellings" "$both"
expect_eq "both spellings: folder listings" 0 "$(listings)"
cmp -s "$both/wtools/index.htm" "$FIXTURES/typical.htm" || fail "both spellings: wtools/index.htm is not the page"
expect_eq "both spellings: wtools/INDEX.HTM" "old page" "$(cat "$both/wtools/INDEX.HTM")"
expect_eq "both spellings: WTOOLS/INDEX.HTM" "old page" "$(cat "$both/WTOOLS/INDEX.HTM")"

finish
