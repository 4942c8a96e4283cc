#!/usr/bin/env bash
# The Windows installer under Wine, in a fresh prefix of its own: a silent installation puts the
# program into Program Files with its Start-menu entry, uninstallation removes what it installed; a
# newer version installs over an older one in place, keeping the data.ini beside the program, and
# uninstallation leaves that data.ini too. The newer version is made here of the same folder.
#   windows_installer.sh BUILD_DIR      (the folder scripts/package-windows packaged)
set -euo pipefail
BUILD=$(cd "$1" && pwd)
source "$(dirname "$0")/../scripts/common.sh"
source "$ROOT/scripts/windows.sh"

VERSION=$(windows_version)
NAME=lomarix-users-$VERSION
MSI="$BUILD/$NAME-x64.msi"
WORK=$(mktemp -d)
export WINEPREFIX="$WORK/prefix" WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml='
unset DISPLAY
cleanup() {
    timeout 30 wineserver -k 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
    echo "windows_installer: $*" >&2
    exit 1
}

# msiexec ARGUMENTS... (bounded: Wine has been seen not to return)
msiexec() {
    timeout 180 wine msiexec "$@"
    timeout 60 wineserver -w
}

timeout 120 wineboot -i >/dev/null 2>&1
timeout 60 wineserver -w
DIR="$WINEPREFIX/drive_c/Program Files/Lomarix users"
start_menu_entry() {
    find "$WINEPREFIX/drive_c" -path '*Start Menu*' -name 'Lomarix users.lnk' | head -n1
}
installed_files() {
    (cd "$DIR" && find . -type f ! -name data.ini | LC_ALL=C sort)
}
EXPECTED=$(cd "$BUILD/deploy/$NAME" && find . -type f | LC_ALL=C sort)

echo "== Installing $MSI silently"
msiexec /i "$(winepath -w "$MSI")" /qn
[ "$(installed_files)" = "$EXPECTED" ] || fail "the installed files are not the package's: $(installed_files)"
[ -n "$(start_menu_entry)" ] || fail "no Start-menu entry"
echo "== Uninstalling"
msiexec /x "$(winepath -w "$MSI")" /qn
[ ! -e "$DIR" ] || fail "uninstallation left $(cd "$DIR" && find . | tr '\n' ' ')"
[ -z "$(start_menu_entry)" ] || fail "uninstallation left the Start-menu entry"

echo "== Upgrading in place, keeping data.ini"
NEWER=$(echo "$VERSION" | awk -F. '{printf "%d.%d.%d", $1, $2, $3 + 1}')
make_windows_msi "$BUILD/deploy/$NAME" "$NEWER" "$BUILD/app/org.lomarix.users.ico" "$WORK/newer.msi"
msiexec /i "$(winepath -w "$MSI")" /qn
printf '[tsys]\nSEL_DB=kept\n' >"$DIR/data.ini"
msiexec /i "$(winepath -w "$WORK/newer.msi")" /qn
[ "$(installed_files)" = "$EXPECTED" ] || fail "the upgrade left: $(installed_files)"
grep -q '^SEL_DB=kept' "$DIR/data.ini" || fail "the upgrade lost data.ini"
PRODUCTS=$(timeout 60 wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s |
    grep -c 'DisplayName.*Lomarix users' || true)
[ "$PRODUCTS" -eq 1 ] || fail "$PRODUCTS versions registered after the upgrade, not one"
timeout 60 wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s |
    grep -q "DisplayVersion.*$NEWER" || fail "the newer version is not the one registered"
msiexec /x "$(winepath -w "$WORK/newer.msi")" /qn
[ -z "$(installed_files)" ] || fail "uninstallation left $(installed_files)"
grep -q '^SEL_DB=kept' "$DIR/data.ini" || fail "uninstallation removed data.ini"
[ -z "$(start_menu_entry)" ] || fail "uninstallation left the Start-menu entry"
echo "== The installer installs, upgrades and uninstalls as it should"
