#!/usr/bin/env bash
# The program as the Windows installer installs it, under Wine: the MSI installed silently into a
# fresh prefix, the test bridge put beside the installed program as an installation's fbclient.dll
# would be, a data.ini beside it naming a test database on the Linux server, the installed program
# started on a virtual X display with its own platform plugin and closed as Windows closes a window
# (WM_CLOSE). It must list the database's enabled users, exit cleanly when closed, and keep the
# password out of the settings it writes (protected with DPAPI). Every step has a time limit.
#   installed_program.sh PACKAGE.msi BRIDGE_DIR     (the test server's LOMARIX_TEST_* variables set)
set -euo pipefail
MSI=$(realpath "$1")
BRIDGE=$(cd "$2" && pwd)
: "${LOMARIX_TEST_FB_USER:?}" "${LOMARIX_TEST_FB_PASSWORD:?}" "${LOMARIX_TEST_DIR:?}"
source "$(dirname "$0")/../../scripts/common.sh"

WORK=$(mktemp -d)
export WINEPREFIX="$WORK/prefix" WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml='
XVFB_PID=""
PID=""
DB=""
cleanup() {
    [ -n "$PID" ] && kill "$PID" 2>/dev/null || true
    timeout 30 wineserver -k 2>/dev/null || true
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
    [ -n "$DB" ] && as_root rm -f "$DB"
    rm -rf "$WORK"
}
trap cleanup EXIT
fail() {
    echo "installed Windows program: $*" >&2
    [ -f "$WORK/log" ] && { echo "--- its log:" >&2; cat "$WORK/log" >&2; }
    exit 1
}
# Files Wine makes are 0644 under the usual umask; the server must be able to open what it is given.
umask 000

# A display of its own (LOMARIX_WINE_DISPLAY, :53 unless set), for the program's real windows.
DISPLAY_NUMBER=${LOMARIX_WINE_DISPLAY:-:53}
Xvfb "$DISPLAY_NUMBER" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
XVFB_PID=$!
export DISPLAY=$DISPLAY_NUMBER

START=$SECONDS
timeout 120 wineboot -i >/dev/null 2>&1
timeout 60 wineserver -w
timeout 180 wine msiexec /i "$(winepath -w "$MSI")" /qn || fail "the silent installation failed"
timeout 60 wineserver -w
EXE=$(find "$WINEPREFIX/drive_c" -iname lomarix-users.exe -path '*Program Files*' | head -n1)
[ -n "$EXE" ] || fail "installed no lomarix-users.exe into Program Files"
DIR=$(dirname "$EXE")
cp "$BRIDGE/fbclient.dll" "$DIR/fbclient.dll"

# A database with users, some of them disabled (hidden by default).
export ISC_USER="$LOMARIX_TEST_FB_USER" ISC_PASSWORD="$LOMARIX_TEST_FB_PASSWORD"
DB="$LOMARIX_TEST_DIR/installed-windows-$$.fdb"
create_database "$DB" "$ROOT/db/demo.sql"
ENABLED=$(echo "set list on; select count(*) as N from OPERATOR where ISVALID = 1;" |
    isql_file "localhost:$DB" | awk '/^N /{print $2}')
unset ISC_USER ISC_PASSWORD

# The administrator's data.ini beside the program; the password in clear, which the program accepts.
printf '[Base]\r\nFile=%s\r\nLogin=%s\r\nPass=%s\r\n' "$DB" "$LOMARIX_TEST_FB_USER" "$LOMARIX_TEST_FB_PASSWORD" \
    >"$DIR/data.ini"
touch "$WORK/started"

# The program's log: Qt sends a GUI program's messages to OutputDebugString, which debugrun.exe, its
# debugger, prints. Wine does not pass the QT_ variables of the Linux side to Windows programs: the
# logging rule is the user's environment in the registry, as on Windows.
x86_64-w64-mingw32-gcc-posix -municode -O2 -Wall -Wextra -Werror -o "$WORK/debugrun.exe" \
    "$(dirname "$0")/debugrun.c"
timeout 60 wine reg add 'HKCU\Environment' /v QT_LOGGING_RULES /d 'lomarix.info=true' /f >/dev/null
(cd "$DIR" && exec timeout -k 10 120 wine "$WORK/debugrun.exe" lomarix-users.exe) >"$WORK/log" 2>&1 &
PID=$!
for _ in $(seq 1 600); do
    grep -q "listed" "$WORK/log" && break
    kill -0 "$PID" 2>/dev/null || break
    sleep 0.1
done
grep -q "lomarix: listed $ENABLED users from $DB" "$WORK/log" || fail "did not list the $ENABLED enabled users"
# Closed as a user (or a logout) closes it: WM_CLOSE to its windows. (Wine's taskkill does not find it
# by its name; debugrun.exe said its process id.)
WINPID=$(tr -d '\r' <"$WORK/log" | sed -n 's/^pid \([0-9]*\)$/\1/p' | head -n1)
timeout 30 wine taskkill /pid "$WINPID" >/dev/null 2>&1 || fail "taskkill could not ask it to close"
wait "$PID" && STATUS=0 || STATUS=$?
PID=""
[ "$STATUS" -eq 0 ] || fail "exited with status $STATUS when closed"

# What it wrote on close: a data.ini with the window's place, the password not in clear.
WROTE=$(find "$WINEPREFIX/drive_c" -name data.ini -newer "$WORK/started" | head -n1)
[ -n "$WROTE" ] || fail "wrote no data.ini on close"
grep -q "^Left=" "$WROTE" || fail "did not save the window's position in $WROTE"
grep -q "^Pass=lxw1:" "$WROTE" || fail "did not protect the password with DPAPI in $WROTE"
if grep -qF "$LOMARIX_TEST_FB_PASSWORD" "$WROTE"; then
    fail "left the password in clear in $WROTE"
fi
echo "installed Windows program: listed $ENABLED users, wrote ${WROTE#"$WINEPREFIX"/} on close" \
    "($((SECONDS - START)) s)"
