#!/usr/bin/env bash
# The Windows build's core and window tests under Wine, against the Linux server on 127.0.0.1: the
# test bridge built and proved first (bridge_check.exe), then every test program of BUILD_DIR through
# ctest, each under wine/run.sh's time limit, in a fresh Wine prefix of their own.
#   wine_tests.sh BUILD_DIR     (a cross build with the tests; the test server's LOMARIX_TEST_* set;
#                               QT_PREFIX and SODIUM_PREFIX as windows_deps sets them)
set -euo pipefail
BUILD=$(cd "$1" && pwd)
: "${LOMARIX_TEST_FB_USER:?}" "${LOMARIX_TEST_FB_PASSWORD:?}" "${LOMARIX_TEST_DIR:?}"
: "${QT_PREFIX:?}" "${SODIUM_PREFIX:?}"
HERE=$(cd "$(dirname "$0")" && pwd)

START=$SECONDS
BRIDGE="$BUILD/fbbridge"
"$HERE/fbbridge/build.sh" "$BRIDGE"

WORK=$(mktemp -d)
export WINEPREFIX="$WORK/prefix" WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml='
XVFB_PID=""
cleanup() {
    timeout 30 wineserver -k 2>/dev/null || true
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT
# A display of its own (LOMARIX_WINE_DISPLAY, :53 unless set) for the tests that need real windows
# (the end of a session); the window tests draw offscreen.
export DISPLAY=${LOMARIX_WINE_DISPLAY:-:53}
Xvfb "$DISPLAY" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
XVFB_PID=$!
# Files Wine makes are 0644 under the usual umask; the server (user firebird) must open the test
# databases the tests copy. The wineserver makes them: the mask is set before it starts.
umask 000
timeout 120 wineboot -i >/dev/null 2>&1
timeout 60 wineserver -w

# The DLLs: Qt's, libsodium's, GCC's run time, and the bridge as fbclient.dll. Wine reads the Linux
# folders through its drive Z:.
RUNTIME=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libstdc++-6.dll)")
PTHREAD=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libwinpthread-1.dll)")
export WINEPATH="Z:$QT_PREFIX/bin;Z:$SODIUM_PREFIX/bin;Z:$RUNTIME;Z:$PTHREAD;Z:$BRIDGE"
export QT_QPA_PLATFORM=offscreen
# Qt's plugins from its prefix (a qt.conf beside the test programs), and Qt's own Russian texts in
# the folder the program takes them from beside it, as the package has them.
printf '[Paths]\r\nPrefix = Z:%s\r\n' "$QT_PREFIX" >"$BUILD/tests/qt.conf"
mkdir -p "$BUILD/tests/translations"
cp /usr/share/qt6/translations/qtbase_ru.qm "$BUILD/tests/translations/"
# The soak test as many cycles as under the sanitizers: a Windows process under Wine is slower.
export LOMARIX_SOAK_CYCLES=${LOMARIX_SOAK_CYCLES:-200}

echo "== The test bridge, proved against the server"
timeout 60 wine "$BRIDGE/bridge_check.exe"
echo "== The Windows test programs under Wine"
STATUS=0
(cd "$BUILD" && ctest --output-on-failure --timeout "${LOMARIX_WINE_TEST_SECONDS:-180}") || STATUS=$?
echo "== The Windows tests under Wine took $((SECONDS - START)) s"
exit $STATUS
