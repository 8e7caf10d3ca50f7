#!/usr/bin/env bash
# The build's fences, tried on files of their own: the include check
# (cmake/CheckHeaders.cmake) admits a project header only as "folder/Name.h" of
# a layer linked, however else its path is spelled, and a logic layer only the
# standard library's allowlist besides; a system layer keeps the system's
# headers.
#   test_fences.sh SOURCE-FOLDER
set -u
SOURCE=$(cd "$1" && pwd)
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
FAILURES=0
fail() { echo "FAIL: $*" >&2; FAILURES=$((FAILURES + 1)); }

# One include in a file of a layer: admitted, or refused with the text given.
# kind: logic or system; folders: what the layer sees (its own and those it links).
INCLUDE_CASES=(
  "system|posix|posix,terminal,platform|#include <unistd.h>|admitted"
  "system|linux|linux,posix,terminal,platform|#include <linux/limits.h>|admitted"
  "system|posix|posix,terminal,platform|#include \"terminal/KeyDecoder.h\"|admitted"
  "system|posix|posix,terminal,platform|#include \"app/PageTemplate.h\"|is a layer src/posix does not link"
  "system|posix|posix,terminal,platform|#include \"../app/PageTemplate.h\"|climbs out of its folder"
  "system|posix|posix,terminal,platform|#include \"terminal/../app/PageTemplate.h\"|climbs out of its folder"
  "system|linux|linux,posix,terminal,platform|#include \"../frame/RunFrame.h\"|climbs out of its folder"
  "system|posix|posix,terminal,platform|#include <terminal/../app/PageTemplate.h>|climbs out of the folders"
  "system|posix|posix,terminal,platform|#include </usr/include/unistd.h>|climbs out of the folders"
  "system|posix|posix,terminal,platform|#include <app/PageTemplate.h>|is a header of the project"
  "system|posix|posix,terminal,platform|#include <./terminal/KeyDecoder.h>|is a header of the project"
  "system|posix|posix,terminal,platform|#include HEADER|is not \"folder/Name.h\" or <header>"
  "logic|console|console,text,platform,runend|#include <vector>|admitted"
  "logic|console|console,text,platform,runend|#include \"text/Text.h\"|admitted"
  "logic|console|console,text,platform,runend|#include <unistd.h>|is not a header the logic may include"
  "logic|console|console,text,platform,runend|#include \"app/PageTemplate.h\"|is a layer src/console does not link"
  "logic|console|console,text,platform,runend|#include \"../app/PageTemplate.h\"|climbs out of its folder"
  "logic|console|console,text,platform,runend|#include \"text/../app/PageTemplate.h\"|climbs out of its folder"
  "logic|console|console,text,platform,runend|#include \"Console.h\"|is not \"folder/Name.h\" or <header>"
)
for row in "${INCLUDE_CASES[@]}"; do
  IFS='|' read -r kind layer folders line want <<< "$row"
  label="$kind layer $layer: $line"
  mkdir -p "$WORK/$layer"
  printf '%s\n' "$line" > "$WORK/$layer/Probe.cpp"
  printf '%s' "$WORK/$layer/Probe.cpp" > "$WORK/files"
  rm -f "$WORK/stamp"
  logic=OFF
  [ "$kind" = logic ] && logic=ON
  output=$(cmake -DLAYER="$layer" -DSTAMP="$WORK/stamp" -DLIST_FILE="$WORK/files" \
    -DFOLDERS="$folders" -DLOGIC=$logic -DSOURCE_ROOT="$SOURCE/src" \
    -P "$SOURCE/cmake/CheckHeaders.cmake" 2>&1)
  status=$?
  if [ "$want" = admitted ]; then
    [ "$status" -eq 0 ] && [ -f "$WORK/stamp" ] || fail "$label: refused: $output"
  else
    [ "$status" -ne 0 ] && [ ! -f "$WORK/stamp" ] || fail "$label: admitted"
    [[ $(tr -s ' \n' '  ' <<< "$output") == *"$want"* ]] || fail "$label: the refusal does not say [$want]: $output"
  fi
done

if [ "$FAILURES" -gt 0 ]; then echo "$FAILURES check(s) failed" >&2; exit 1; fi
echo "all checks passed"
