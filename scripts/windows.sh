# shellcheck shell=bash
# The Windows x64 build: Qt base and libsodium cross-built from Debian's own source packages and
# cached outside the work tree, then the program itself. Sourced after common.sh, not run.
#
#   windows_deps             sets QT_PREFIX and SODIUM_PREFIX, building whichever is not cached
#   build_windows DIR [cmake options...]
#                            windows_deps, then configures and builds the program for Windows in DIR
#
# LOMARIX_WINDOWS_CACHE (default /var/cache/lomarix-windows) holds one folder per source version and
# configuration; LOMARIX_WINDOWS_JOBS (default: the cores, at most 8) is the -j of the cold builds.

WINDOWS_TOOLCHAIN="$ROOT/cmake/mingw-w64-x86_64.cmake"
WINDOWS_CACHE=${LOMARIX_WINDOWS_CACHE:-/var/cache/lomarix-windows}
WINDOWS_TRIPLET=x86_64-w64-mingw32

# Qt base as the program needs it: Core, Gui, Widgets, PrintSupport, the qwindows and qoffscreen
# platforms and the Vista style. What Debian's tarball lacks (wintab) or the program does not use is
# off; the third-party libraries are Qt's bundled copies, never the host's.
QT_WINDOWS_CONFIG=(
    -DCMAKE_BUILD_TYPE=Release
    -DQT_HOST_PATH=/usr
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
    -DFEATURE_pkg_config=OFF -DFEATURE_tabletevent=OFF -DFEATURE_opengl=OFF -DFEATURE_dynamicgl=OFF
    -DFEATURE_vulkan=OFF
    -DFEATURE_dbus=OFF -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_xml=OFF -DFEATURE_zstd=OFF
    -DFEATURE_qmake=OFF -DFEATURE_windeployqt=OFF -DFEATURE_androiddeployqt=OFF
    -DFEATURE_system_pcre2=OFF -DFEATURE_system_zlib=OFF -DFEATURE_system_png=OFF
    -DFEATURE_system_jpeg=OFF -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_freetype=OFF
)
SODIUM_WINDOWS_CONFIG=(--host="$WINDOWS_TRIPLET" CC="$WINDOWS_TRIPLET-gcc-posix" --disable-static
    --enable-shared)

windows_jobs() {
    local n=${LOMARIX_WINDOWS_JOBS:-$(nproc)}
    [ "$n" -gt 8 ] && n=8
    printf '%s\n' "$n"
}

# The source version of an installed package (the host's Qt tools must be the same version).
source_version() {
    dpkg-query -W -f='${source:Version}' "$1"
}

# A short digest of the configuration and the toolchain: a cache folder is keyed by it.
config_hash() {
    { printf '%s\n' "$@"; cat "$WINDOWS_TOOLCHAIN"; } | sha256sum | cut -c1-12
}

# Adds a deb-src entry beside Debian's own (same URIs, suites and key) unless one is there.
ensure_deb_src() {
    local list=/etc/apt/sources.list.d/lomarix-deb-src.sources
    if grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/ || grep -qs '^deb-src' /etc/apt/sources.list; then
        return 0
    fi
    sed 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources | as_root tee "$list" >/dev/null
    as_root apt-get update -q
}

# fetch_source PACKAGE VERSION DIR: Debian's source package, unpacked with its patches, into DIR.
fetch_source() {
    ensure_deb_src
    (cd "$3" && apt-get source -q --only-source "$1=$2" >/dev/null) || {
        as_root apt-get update -q # (a deb-src entry not yet read)
        (cd "$3" && apt-get source -q --only-source "$1=$2" >/dev/null)
    }
}

# cache_build NAME KEY: runs "build_NAME TMPDIR" into a temporary folder of the cache and renames it
# to KEY only once it is whole, so that a killed build never leaves a cache that looks complete.
# Sets CACHED to the folder; build_NAME works in WORK, removed afterwards. One build of a key at a
# time (a lock): others wait for it.
cache_build() {
    local name=$1 key=$2
    CACHED="$WINDOWS_CACHE/$key"
    if [ ! -w "$WINDOWS_CACHE" ]; then
        as_root mkdir -p "$WINDOWS_CACHE"
        as_root chown "$(id -u):$(id -g)" "$WINDOWS_CACHE"
    fi
    (
        flock 9
        [ -d "$CACHED" ] && exit 0
        local tmp="$WINDOWS_CACHE/.$key.partial"
        WORK="$WINDOWS_CACHE/.$key.work"
        trap 'rm -rf "$WORK" "$tmp"' EXIT
        rm -rf "$tmp" "$WORK"
        mkdir -p "$tmp" "$WORK"
        local start=$SECONDS
        echo "== Building $name for Windows into $CACHED (-j$(windows_jobs))"
        "build_$name" "$tmp"
        # What names the folder (libtool and pkg-config files, CMake's) names it as it will be.
        { grep -rlIZ -F "$tmp" "$tmp" || true; } | xargs -0 -r sed -i "s|$tmp|$CACHED|g"
        mv "$tmp" "$CACHED"
        echo "== $name for Windows built in $((SECONDS - start)) s"
    ) 9>"$WINDOWS_CACHE/.$key.lock"
}

build_qt() {
    local prefix=$1 work=$WORK
    fetch_source qt6-base "$QT_VERSION" "$work"
    local src
    src=$(find "$work" -maxdepth 1 -type d -name 'qt6-base-*' | head -n1)
    cmake -S "$src" -B "$work/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$WINDOWS_TOOLCHAIN" \
        -DCMAKE_INSTALL_PREFIX="$prefix" "${QT_WINDOWS_CONFIG[@]}" >"$work/configure.log" ||
        { tail -n 40 "$work/configure.log" >&2; return 1; }
    cmake --build "$work/build" -j "$(windows_jobs)" >"$work/build.log" ||
        { grep -E -m20 '^FAILED|error' "$work/build.log" >&2 || tail -n 40 "$work/build.log" >&2; return 1; }
    cmake --install "$work/build" >/dev/null
}

build_sodium() {
    local prefix=$1 work=$WORK
    fetch_source libsodium "$SODIUM_VERSION" "$work"
    local src
    src=$(find "$work" -maxdepth 1 -type d -name 'libsodium-*' | head -n1)
    (
        cd "$src" || exit 1
        autoreconf -fi >/dev/null 2>&1
        ./configure -q --prefix="$prefix" "${SODIUM_WINDOWS_CONFIG[@]}" >/dev/null
        make -s -j "$(windows_jobs)" >/dev/null 2>&1
        make -s install >/dev/null
    )
}

windows_deps() {
    install_packages "${WINDOWS_PACKAGES[@]}"
    QT_VERSION=$(source_version qt6-base-dev)
    SODIUM_VERSION=$(source_version libsodium-dev)
    cache_build sodium "sodium-$SODIUM_VERSION-$(config_hash "${SODIUM_WINDOWS_CONFIG[@]}")"
    SODIUM_PREFIX=$CACHED
    cache_build qt "qt-$QT_VERSION-$(config_hash "${QT_WINDOWS_CONFIG[@]}")"
    QT_PREFIX=$CACHED
}

# build_windows DIR [cmake options...]: the program for Windows x64, built in DIR.
build_windows() {
    local dir=$1
    shift
    windows_deps
    cmake -S "$ROOT" -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$WINDOWS_TOOLCHAIN" \
        -DCMAKE_PREFIX_PATH="$QT_PREFIX;$SODIUM_PREFIX" "$@" >/dev/null
    cmake --build "$dir" -j "${LOMARIX_BUILD_JOBS:-2}"
}

# The version in the top CMakeLists.txt, which the program, the installer and the zip carry.
windows_version() {
    sed -n 's/^project(LomarixUsers VERSION \([0-9.]*\).*/\1/p' "$ROOT/CMakeLists.txt"
}

# deploy_windows BUILD_DIR DEPLOY_DIR: the program's folder as installed, every binary stripped.
deploy_windows() {
    rm -rf "$2"
    cmake --install "$1" --prefix "$2" >/dev/null
    find "$2" \( -name '*.dll' -o -name '*.exe' \) -exec "$WINDOWS_TRIPLET-strip" --strip-unneeded {} +
}

# make_windows_msi DEPLOY_DIR VERSION ICON OUT: the installer of the deployed folder. wixl takes the
# files by relative names, so it runs in a folder of its own that links to them.
make_windows_msi() {
    local deploy=$1 version=$2 icon=$3 out=$4 stage
    stage=$(mktemp -d)
    ln -s "$(cd "$deploy" && pwd)" "$stage/files"
    ln -s "$(cd "$(dirname "$icon")" && pwd)/$(basename "$icon")" "$stage/program.ico"
    (cd "$stage" && find files/ -type f | LC_ALL=C sort |
        wixl-heat -p files/ --component-group ProgramFiles --directory-ref INSTALLDIR \
            --var var.SourceDir --win64 >files.wxs)
    rm -f "$out"
    (cd "$stage" && wixl -a x64 -D Version="$version" -D SourceDir=files -D IconFile=program.ico \
        -D Win64=yes -o lomarix-users.msi "$ROOT/packaging/windows/lomarix-users.wxs" files.wxs) ||
        { rm -rf "$stage"; return 1; }
    mv "$stage/lomarix-users.msi" "$out"
    rm -rf "$stage"
}

# package_windows BUILD_DIR: BUILD_DIR/lomarix-users-<version>-x64.msi and
# BUILD_DIR/lomarix-users-<version>-x64-portable.zip, made of a build of the program.
package_windows() {
    local build=$1 version name
    version=$(windows_version)
    name=lomarix-users-$version
    deploy_windows "$build" "$build/deploy/$name"
    make_windows_msi "$build/deploy/$name" "$version" "$build/app/org.lomarix.users.ico" \
        "$build/$name-x64.msi"
    rm -f "$build/$name-x64-portable.zip"
    (cd "$build/deploy" && zip -q -r -X "../$name-x64-portable.zip" "$name")
    WINDOWS_MSI="$build/$name-x64.msi"
    WINDOWS_ZIP="$build/$name-x64-portable.zip"
}
