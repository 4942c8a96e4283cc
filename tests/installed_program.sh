#!/usr/bin/env bash
# The program as the package installs it: unpacked into a temporary root, started from usr/bin as a
# normal user on the offscreen platform, with a settings file only in that user's folder. It must list
# the test database's users, and on close (SIGTERM, as a logout sends it) write the user's copy of
# data.ini, never a data.ini beside the program.
#   installed_program.sh PACKAGE.deb     (the test server's LOMARIX_TEST_* variables set)
set -euo pipefail
DEB=$1
: "${LOMARIX_TEST_FB_USER:?}" "${LOMARIX_TEST_FB_PASSWORD:?}" "${LOMARIX_TEST_DIR:?}"
source "$(dirname "$0")/../scripts/common.sh"

WORK=$(mktemp -d)
PID=""
cleanup() {
    [ -n "$PID" ] && kill "$PID" 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT
chmod 0755 "$WORK"
dpkg-deb -x "$DEB" "$WORK/root"

# A database with users, some of them disabled (hidden by default).
export ISC_USER="$LOMARIX_TEST_FB_USER" ISC_PASSWORD="$LOMARIX_TEST_FB_PASSWORD"
DB="$LOMARIX_TEST_DIR/installed-$$.fdb"
create_database "$DB" "$ROOT/db/demo.sql"
ENABLED=$(echo "set list on; select count(*) as N from OPERATOR where ISVALID = 1;" |
    isql_file "localhost:$DB" | awk '/^N /{print $2}')
unset ISC_USER ISC_PASSWORD

# A normal user, who cannot write to the program's folder.
RUN_AS=nobody
HOME_DIR="$WORK/home"
CONFIG="$HOME_DIR/.config/lomarix-users"
mkdir -p "$CONFIG"
printf '[Base]\r\nFile=%s\r\nLogin=%s\r\nPass=%s\r\n' "$DB" "$LOMARIX_TEST_FB_USER" "$LOMARIX_TEST_FB_PASSWORD" \
    >"$CONFIG/data.ini"
chown -R "$RUN_AS" "$HOME_DIR"

LOG="$WORK/log"
# setpriv runs the program itself as that user (no session around it), so that SIGTERM reaches it.
setpriv --reuid="$RUN_AS" --regid=nogroup --clear-groups env -i HOME="$HOME_DIR" XDG_CONFIG_HOME="$HOME_DIR/.config" PATH=/usr/bin:/bin \
    QT_QPA_PLATFORM=offscreen QT_LOGGING_RULES="lomarix.info=true" \
    "$WORK/root/usr/bin/lomarix-users" >"$LOG" 2>&1 &
PID=$!
for _ in $(seq 1 300); do
    grep -q "listed" "$LOG" && break
    kill -0 "$PID" 2>/dev/null || break
    sleep 0.1
done
kill -TERM "$PID"
wait "$PID" && STATUS=0 || STATUS=$?
PID=""

fail() {
    echo "installed program: $*" >&2
    echo "--- its log:" >&2
    cat "$LOG" >&2
    exit 1
}
[ "$STATUS" -eq 0 ] || fail "exited with status $STATUS after SIGTERM"
grep -q "listed $ENABLED users from $DB" "$LOG" || fail "did not list the $ENABLED enabled users"
[ ! -e "$WORK/root/usr/bin/data.ini" ] || fail "wrote data.ini beside the program"
grep -q "^Left=" "$CONFIG/data.ini" || fail "did not save the window's position in the user's copy"
grep -q "^Pass=lxp1:" "$CONFIG/data.ini" || fail "did not seal the password in the user's copy"
grep -q "$LOMARIX_TEST_FB_PASSWORD" "$CONFIG/data.ini" && fail "left the password in clear"
[ "$(stat -c %U "$CONFIG/secret.key")" = "$RUN_AS" ] || fail "made no key file of the user's own"
as_root rm -f "$DB"
echo "installed program: listed $ENABLED users, wrote $CONFIG/data.ini on close"
