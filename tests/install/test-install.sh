#!/usr/bin/env bash
# The installed programs, run from a temporary prefix with a fresh home: the tree `cmake --install`
# makes (and the Debian package's, when scripts/package.sh has made one), a new installation made
# with the installed tools, a guest card issued on the emulated encoder, the screens, the manual
# pages, the desktop entry and the AppStream data; no file of the tree names the source or build
# folder.
#   test-install.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tolvane-install.XXXXXX")
emulator=
cleanup() {
    if [ -n "$emulator" ]; then
        kill "$emulator" 2>/dev/null || true
        wait "$emulator" 2>/dev/null || true
    fi
    rm -rf "$scratch"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# The programs must find everything from where they lie, nothing from the test's environment.
unset TOLVANE_HOME TOLVANE_INSTALL_DATA TOLVANE_DOC_DIR TOLVANE_SOURCE_DIR TOLVANE_BUILD_DIR LD_LIBRARY_PATH
export QT_QPA_PLATFORM=offscreen LANG=C.UTF-8 LC_ALL=C.UTF-8

check_tree() {
    local root=$1 prefix=$2
    local bin=$root$prefix/bin home=$scratch/home-$(basename "$root")
    echo "--- $root$prefix"

    for program in tolvane tolvane-db tolvane-card tolvane-key tolvane-encoder-emu tolvane-lock-datacard; do
        [ -x "$bin/$program" ] || fail "$program is not installed"
        "$bin/$program" --version | grep -qx "$program [0-9.]*" || fail "$program --version"
        page=$root$prefix/share/man/man1/$program.1.gz
        [ -f "$page" ] || fail "no manual page for $program"
        MANPAGER=cat MANWIDTH=80 man -l "$page" 2>/dev/null | grep -q "$program" || fail "man -l $page"
    done
    if grep -rl -e "$source" -e "$build" "$root" >"$scratch/leaks"; then
        fail "installed files name the source or build folder: $(paste -sd ' ' "$scratch/leaks")"
    fi
    desktop-file-validate "$root$prefix"/share/applications/*.desktop
    appstreamcli validate --no-net --pedantic "$root$prefix"/share/metainfo/*.metainfo.xml >/dev/null ||
        appstreamcli validate --no-net "$root$prefix"/share/metainfo/*.metainfo.xml
    [ -f "$root$prefix/share/icons/hicolor/48x48/apps/tolvane.png" ] || fail "no 48x48 icon"

    # A fresh home, as a new desk's user has.
    mkdir -p "$home"
    local data=$home/.local/share/tolvane
    HOME=$home "$bin/tolvane-db" init-home "$data" --operator admin --password secret1 --hotel "Test Inn" \
        || fail "init-home"
    [ -f "$data/lodgex.db" ] && [ -f "$data/ic.ini" ] && [ -f "$data/bmp/0.bmp" ] || fail "init-home made no home"
    if HOME=$home "$bin/tolvane-db" init-home "$data" --operator admin --password secret1 2>/dev/null; then
        fail "init-home over an existing installation"
    fi
    local ident
    ident=$(cd "$data" && HOME=$home "$bin/tolvane-card" init-site 2>/dev/null | awk '$1 == "ident" {print $2}') || true
    [ -n "$ident" ] || ident=$(cd "$data" && HOME=$home "$bin/tolvane-card" site | awk '$1 == "ident" {print $2}')
    [ -n "$ident" ] || fail "no site identification"
    HOME=$home TOLVANE_HOME=$data "$bin/tolvane-db" room-type add "$data/lodgex.db" Standard >/dev/null ||
        fail "room-type add"
    HOME=$home TOLVANE_HOME=$data "$bin/tolvane-db" rooms generate "$data/lodgex.db" --buildings 1-1 --floors 1-1 \
        --rooms 1-2 --type Standard >"$scratch/rooms" || fail "rooms generate"
    local room
    room=$(HOME=$home TOLVANE_HOME=$data "$bin/tolvane-db" rooms list "$data/lodgex.db" | awk '$1 == "room" {print $2; exit}')
    [ -n "$room" ] || fail "no room"

    # A guest card on the emulated encoder.
    "$bin/tolvane-encoder-emu" --link "$scratch/encoder" --control "$scratch/encoder.ctl" --ident "$ident" \
        >"$scratch/emulator.log" 2>&1 &
    emulator=$!
    for _ in $(seq 100); do
        grep -q ready "$scratch/emulator.log" 2>/dev/null && break
        sleep 0.1
    done
    grep -q ready "$scratch/emulator.log" || fail "the emulator did not start: $(cat "$scratch/emulator.log")"
    "$bin/tolvane-encoder-emu" --control "$scratch/encoder.ctl" --send "place blank" >/dev/null
    local checkout
    checkout=$(date -d tomorrow +%Y-%m-%dT12:00)
    HOME=$home TOLVANE_COM1=$scratch/encoder "$bin/tolvane-key" --home "$data" --operator admin --password secret1 \
        new --room "$room" --checkout "$checkout" --name "Ana Ruiz" >"$scratch/key" || fail "tolvane-key new: $(cat "$scratch/key")"
    grep -qx "result 0" "$scratch/key" || fail "tolvane-key new: $(cat "$scratch/key")"
    kill "$emulator"
    wait "$emulator" 2>/dev/null || true
    emulator=
    rm -f "$scratch/encoder" "$scratch/encoder.ctl"

    # The screens, drawn from the installed data.
    HOME=$home "$bin/tolvane" --screenshots "$scratch/shots" >/dev/null 2>&1 || fail "tolvane --screenshots"
    ls "$scratch/shots"/*.png >/dev/null 2>&1 || fail "no screenshots"
    rm -rf "$scratch/shots"
}

cmake --install "$build" --prefix "$scratch/tree/usr" --strip >/dev/null
check_tree "$scratch/tree" /usr

package=$(ls -t "$build"/tolvane_*_amd64.deb 2>/dev/null | head -1 || true)
if [ -n "$package" ]; then
    dpkg-deb -x "$package" "$scratch/package"
    check_tree "$scratch/package" /usr
fi
echo "installed tree ok"
