#!/usr/bin/env bash
# The build's fences, tried on files of their own: the include check
# (cmake/CheckHeaders.cmake) admits a project header only as "folder/Name.h" of
# a layer linked, however else its path is spelled, and a logic layer only the
# standard library's allowlist besides; a system layer keeps the system's
# headers. The symbol check (cmake/CheckSymbols.cmake) admits what the
# compiler emits around any code, with the flags of a hardened build too, and
# refuses the system's calls; the POSIX layer's (cmake/CheckPortableSymbols.cmake)
# refuses Linux's own.
#   test_fences.sh SOURCE-FOLDER C++-COMPILER NM [CMAKE]
set -u
SOURCE=$(cd "$1" && pwd)
CXX=$2
NM=$3
CMAKE=${4:-cmake}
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
  output=$("$CMAKE" -DLAYER="$layer" -DSTAMP="$WORK/stamp" -DLIST_FILE="$WORK/files" \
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

# Code of a logic layer, compiled with the build's compiler: admitted, or
# refused with the text given. Each is compiled as a plain build, a build
# without optimisation and a build with Debian's hardening flags compiles it.
cat > "$WORK/static_local.cpp" << 'CODE'
#include <string>
namespace velmor {
const std::string& name() {
    static const std::string kName = "a name longer than a short string's room";
    return kName;
}
}  // namespace velmor
CODE
cat > "$WORK/buffer_copy.cpp" << 'CODE'
#include <cstddef>
#include <cstring>
namespace velmor {
int copyInto(const char* from, std::size_t count) {
    char buffer[64];
    std::memcpy(buffer, from, count);
    std::memset(buffer + count, ' ', 64 - count);
    int sum = 0;
    for (char c : buffer) sum += c;
    return sum;
}
}  // namespace velmor
CODE
cat > "$WORK/wide_numbers.cpp" << 'CODE'
#include <bit>
#include <cstdint>
namespace velmor {
int ones(std::uint64_t bits) { return std::popcount(bits); }
unsigned __int128 quotient(unsigned __int128 a, unsigned __int128 b) { return a / b; }
}  // namespace velmor
CODE
cat > "$WORK/system_call.cpp" << 'CODE'
#include <unistd.h>
namespace velmor {
long say(const char* text, unsigned long count) { return ::write(1, text, count); }
}  // namespace velmor
CODE
cat > "$WORK/string_copy.cpp" << 'CODE'
#include <cstring>
namespace velmor {
int copyName(const char* from) {
    char buffer[16];
    std::strcpy(buffer, from);
    int sum = 0;
    for (char c : buffer) sum += c;
    return sum;
}
}  // namespace velmor
CODE
cat > "$WORK/clock.cpp" << 'CODE'
#include <chrono>
namespace velmor {
long long now() { return std::chrono::steady_clock::now().time_since_epoch().count(); }
}  // namespace velmor
CODE
cat > "$WORK/wrapper.cpp" << 'CODE'
namespace velmor {
int openPage(const char* name);  // defined in a system layer
int page() { return openPage("wtools/index.htm"); }
}  // namespace velmor
CODE
FLAG_SETS=(
  "plain|-O2 -g"
  "unoptimised|-O0 -g"
  "hardened|-g -O2 -fstack-protector-strong -fstack-clash-protection -D_FORTIFY_SOURCE=2"
  "hardened, fortify 3|-O2 -fstack-protector-all -D_FORTIFY_SOURCE=3"
)
SYMBOL_CASES=(
  "a function-local static with a destructor|static_local|admitted"
  "a copy into a buffer of known size|buffer_copy|admitted"
  "a bit count and a 128-bit division|wide_numbers|admitted"
  "a system call|system_call|write"
  "a string copy, which the logic does not make|string_copy|strcpy"
  "the standard library's clock|clock|the standard library's way to the machine"
  "a function of the system's own that no layer linked defines|wrapper|defined by no layer"
)
for flags_row in "${FLAG_SETS[@]}"; do
  IFS='|' read -r flags_name flags <<< "$flags_row"
  for row in "${SYMBOL_CASES[@]}"; do
    IFS='|' read -r label code want <<< "$row"
    label="$label ($flags_name)"
    read -r -a flag_list <<< "$flags"
    if ! "$CXX" -std=c++20 "${flag_list[@]}" -c "$WORK/$code.cpp" -o "$WORK/$code.o" 2> "$WORK/compile.txt"; then
      fail "$label: does not compile: $(cat "$WORK/compile.txt")"
      continue
    fi
    output=$("$CMAKE" -DLAYER=console -DLIBRARY="$WORK/$code.o" -DLINKED= -DNM="$NM" \
      -P "$SOURCE/cmake/CheckSymbols.cmake" 2>&1)
    status=$?
    if [ "$want" = admitted ]; then
      [ "$status" -eq 0 ] || fail "$label: refused: $output"
    else
      [ "$status" -ne 0 ] || fail "$label: admitted"
      [[ $(tr -s ' \n' '  ' <<< "$output") == *"$want"* ]] || fail "$label: the refusal does not name [$want]: $output"
    fi
  done
done

# Code of the POSIX layer: POSIX's calls admitted, Linux's own refused by name.
cat > "$WORK/posix_call.cpp" << 'CODE'
#include <fcntl.h>
namespace velmor {
int openFolder(int at, const char* name) { return ::openat(at, name, O_RDONLY | O_DIRECTORY); }
}  // namespace velmor
CODE
cat > "$WORK/linux_call.cpp" << 'CODE'
#include <dirent.h>
#include <cstddef>
namespace velmor {
long list(int fd, void* buffer, std::size_t size) { return ::getdents64(fd, buffer, size); }
}  // namespace velmor
CODE
PORTABLE_CASES=(
  "a POSIX call in src/posix|posix_call|admitted"
  "a call of Linux's own in src/posix|linux_call|getdents64"
)
for row in "${PORTABLE_CASES[@]}"; do
  IFS='|' read -r label code want <<< "$row"
  if ! "$CXX" -std=c++20 -O2 -c "$WORK/$code.cpp" -o "$WORK/$code.o" 2> "$WORK/compile.txt"; then
    fail "$label: does not compile: $(cat "$WORK/compile.txt")"
    continue
  fi
  output=$("$CMAKE" -DLAYER=posix -DLIBRARY="$WORK/$code.o" -DNM="$NM" \
    -P "$SOURCE/cmake/CheckPortableSymbols.cmake" 2>&1)
  status=$?
  if [ "$want" = admitted ]; then
    [ "$status" -eq 0 ] || fail "$label: refused: $output"
  else
    [ "$status" -ne 0 ] || fail "$label: admitted"
    [[ $(tr -s ' \n' '  ' <<< "$output") == *"$want"* ]] || fail "$label: the refusal does not name [$want]: $output"
  fi
done

if [ "$FAILURES" -gt 0 ]; then echo "$FAILURES check(s) failed" >&2; exit 1; fi
echo "all checks passed"
