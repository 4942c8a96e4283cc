# Shared set-up for the project's scripts: packages, build, the Firebird server.
# Sourced, not run.

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

PACKAGES=(
    g++ cmake ninja-build pkg-config ccache git
    qt6-base-dev qt6-base-private-dev libgl-dev libgtest-dev libgmock-dev libbenchmark-dev libsodium-dev
    firebird3.0-server firebird3.0-utils firebird-dev libfbclient2
    xvfb xauth fonts-dejavu-core fonts-wine qt6-translations-l10n libqt6svg6 qt6-qpa-plugins
    python3 poppler-utils
)

# What looking at the real windows needs besides (not the tests; see CONTRIBUTING): a window manager,
# keys, screenshots, the accessibility bus and its reader, and palettes other than the light one.
LOOK_PACKAGES=(openbox xdotool imagemagick xclip at-spi2-core python3-pyatspi qt6ct)

# What building and checking the Debian package needs besides.
PACKAGE_TOOLS=(dpkg-dev file lintian desktop-file-utils appstream)

# What the Windows build needs besides: the cross compiler, what builds Qt and libsodium from Debian's
# source packages, the icon tools, the installer's tools, and Wine to try the result.
WINDOWS_PACKAGES=(
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-tools
    dpkg-dev autoconf automake libtool make googletest
    icoutils librsvg2-bin msitools wixl zip unzip
    wine wine64 wine64-tools
)

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

install_packages() {
    local missing=()
    local p
    for p in "${PACKAGES[@]}" "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    as_root apt-get update -q
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# build DIR [cmake options...]
build() {
    local dir=$1
    shift
    cmake -S "$ROOT" -B "$dir" -G Ninja "$@" >/dev/null
    cmake --build "$dir" -j 2
}

server_listening() {
    (exec 3<>/dev/tcp/127.0.0.1/3050) 2>/dev/null
}

STARTED_SERVER=0
SERVER_PIDFILE=/run/firebird3.0/lomarix-scripts.pid
GUARDIAN_PID=""

# Starts the system Firebird server on loopback unless one is answering already. The guardian writes
# the server's PID to a file of ours; the guardian is its parent, and only that process is stopped.
ensure_server() {
    if server_listening; then
        return 0
    fi
    echo "Starting the Firebird server"
    as_root mkdir -p /run/firebird3.0
    as_root chown firebird:firebird /run/firebird3.0
    as_root rm -f "$SERVER_PIDFILE"
    as_root su -s /bin/sh firebird -c "/usr/sbin/fbguard -daemon -forever -pidfile $SERVER_PIDFILE"
    local i server_pid
    for i in $(seq 1 50); do
        if server_listening && server_pid=$(as_root cat "$SERVER_PIDFILE" 2>/dev/null) && [ -n "$server_pid" ]; then
            GUARDIAN_PID=$(ps -o ppid= -p "$server_pid" | tr -d ' ')
            if [ "$(ps -o comm= -p "$GUARDIAN_PID" 2>/dev/null)" = fbguard ]; then
                STARTED_SERVER=1
                return 0
            fi
        fi
        sleep 0.2
    done
    echo "The Firebird server did not start" >&2
    return 1
}

# Stops the server this script started (its guardian ends the server with it), and nothing else.
stop_server_if_started() {
    [ "$STARTED_SERVER" -eq 1 ] || return 0
    STARTED_SERVER=0
    [ "$(ps -o comm= -p "$GUARDIAN_PID" 2>/dev/null)" = fbguard ] || return 0
    echo "Stopping the Firebird server"
    as_root kill -TERM "$GUARDIAN_PID" || true
    local i
    for i in $(seq 1 50); do
        ps -p "$GUARDIAN_PID" >/dev/null 2>&1 || server_listening || break
        sleep 0.2
    done
    as_root rm -f "$SERVER_PIDFILE"
}

# isql_file [isql arguments...]: runs the SQL script on standard input through isql. isql drops
# non-ASCII bytes it reads from a pipe, so the script goes through a file.
isql_file() {
    local script rc=0
    script=$(mktemp)
    cat >"$script"
    isql-fb -q -b -i "$script" "$@" || rc=$?
    rm -f "$script"
    return $rc
}

# create_database PATH [SQL files to run after the schema, as UTF-8]...: a database made from the
# stand-in schema, Windows-1251 text. Needs ISC_USER and ISC_PASSWORD. A failed creation leaves no file.
create_database() {
    local db=$1
    shift
    {
        echo "CREATE DATABASE 'localhost:$db' DEFAULT CHARACTER SET WIN1251;"
        cat "$ROOT/db/schema.sql"
        echo "COMMIT;"
        local f
        for f in "$@"; do
            iconv -f UTF-8 -t CP1251 "$f"
        done
        echo "COMMIT;"
    } | isql_file || {
        as_root rm -f "$db"
        return 1
    }
}

# Sets FB_ADMIN_USER and FB_ADMIN_PASSWORD from the server's SYSDBA password file.
load_admin_credentials() {
    local file=/etc/firebird/3.0/SYSDBA.password
    local content
    content=$(as_root cat "$file") || { echo "Cannot read $file" >&2; return 1; }
    FB_ADMIN_USER=$(printf '%s\n' "$content" | sed -n 's/^ISC_USER=//p' | tr -d '"')
    FB_ADMIN_PASSWORD=$(printf '%s\n' "$content" | sed -n 's/^ISC_PASSWORD=//p' | tr -d '"')
    [ -n "$FB_ADMIN_USER" ] || FB_ADMIN_USER=SYSDBA
}

# A folder the server (user firebird) can create database files in.
make_db_dir() {
    local dir
    dir=$(mktemp -d "${TMPDIR:-/tmp}/lomarix-$1.XXXXXX")
    chmod 0777 "$dir"
    printf '%s\n' "$dir"
}
