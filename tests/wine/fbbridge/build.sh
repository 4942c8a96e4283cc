#!/usr/bin/env bash
# Builds the test bridge into OUT: fbclient.dll (an ELF Winelib module that Wine loads by that name
# from a folder on WINEPATH), the import library libfbclient.dll.a for Windows programs that call the
# client directly, and bridge_check.exe, which proves the bridge against the server.
#   build.sh OUT
set -euo pipefail
OUT=$1
HERE=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$OUT/include"
# Plain gcc: winegcc would define _WIN64 and make ibase.h declare the Linux library's calls ms_abi.
gcc -fPIC -O2 -Wall -Wextra -Werror -c "$HERE/fbbridge.c" -o "$OUT/fbbridge.o"
# (winegcc knows an export list by its .spec ending)
cp "$HERE/fbclient.exports" "$OUT/fbclient.spec"
winegcc -shared "$OUT/fbclient.spec" "$OUT/fbbridge.o" -o "$OUT/fbclient.dll" -lfbclient
mv -f "$OUT/fbclient.dll.so" "$OUT/fbclient.dll"
{
    echo "LIBRARY fbclient.dll"
    echo "EXPORTS"
    sed -n 's/^@ [a-z]* \([a-z_0-9]*\)(.*/    \1/p' "$HERE/fbclient.exports"
} >"$OUT/fbclient.def"
x86_64-w64-mingw32-dlltool -d "$OUT/fbclient.def" -l "$OUT/libfbclient.dll.a" -D fbclient.dll
# Only ibase.h: the rest of /usr/include is glibc's.
ln -sf /usr/include/ibase.h "$OUT/include/ibase.h"
x86_64-w64-mingw32-gcc-posix -O2 -Wall -Wextra -Werror -I"$OUT/include" -o "$OUT/bridge_check.exe" \
    "$HERE/bridge_check.c" -L"$OUT" -lfbclient.dll
