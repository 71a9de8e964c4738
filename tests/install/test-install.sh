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
service=
cleanup() {
    for pid in $service $emulator; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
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

# The command line of a unit's ExecStart for the home folder DATA (%f), its program taken from BIN.
unit_command() {
    local unit=$1 bin=$2 data=$3 line
    line=$(sed -n 's/^ExecStart=//p' "$unit")
    [ -n "$line" ] || fail "$(basename "$unit") has no ExecStart"
    line=${line//%f/$data}
    read -r -a command <<<"$line"
    [[ ${command[0]} == /* ]] || command[0]=$bin/${command[0]}
}

# The services' units as the service manager reads them (systemd-analyze, where present, in the
# installed tree as its root, with the host's targets the units are ordered against), then their
# commands run by hand for the home DATA: the key link serves a hotel system's request for a key
# on the emulated encoder, and the nightly backup writes its file.
check_services() {
    local root=$1 prefix=$2 home=$3 data=$4 room=$5
    local units=$root$prefix/lib/systemd/system bin=$root$prefix/bin
    for unit in tolvane-key@.service tolvane-backup@.service tolvane-backup@.timer; do
        [ -f "$units/$unit" ] || fail "$unit is not installed"
    done
    if command -v systemd-analyze >/dev/null && [ -d /usr/lib/systemd/system ]; then
        cp -n /usr/lib/systemd/system/*.target /usr/lib/systemd/system/*.slice "$units/" 2>/dev/null || true
        systemd-analyze verify --root="$root" --man=no "$units/tolvane-key@.service" \
            "$units/tolvane-backup@.service" "$units/tolvane-backup@.timer" || fail "systemd-analyze verify"
    fi

    # The key link, with the operator and a free port in the home's sys.ini [interface].
    sed -i '/^\[interface\]/,/^\[/{s/^operator=.*/operator=admin/;s/^password=.*/password=secret1/;s/^port=.*/port=0/}' \
        "$data/sys.ini"
    local command listening address port
    unit_command "$units/tolvane-key@.service" "$bin" "$data"
    mkfifo "$scratch/service.out"
    (cd "$data" && HOME=$home TOLVANE_COM1=$scratch/encoder exec "${command[@]}") \
        >"$scratch/service.out" 2>"$scratch/service.err" &
    service=$!
    exec 4<"$scratch/service.out"
    read -r -t 60 listening address port <&4 || true
    [ "$listening" = listening ] || fail "the key link did not start: $(cat "$scratch/service.err")"
    "$bin/tolvane-encoder-emu" --control "$scratch/encoder.ctl" --send "place blank" >/dev/null
    python3 "$source/tools/pms-client/pms_client.py" --port "$port" new "$room" "$(date -d tomorrow +%y%m%d)" \
        >"$scratch/link" 2>&1 || fail "a key through the key link: $(cat "$scratch/link" "$scratch/service.err")"
    kill "$service"
    wait "$service" 2>/dev/null || true
    service=
    exec 4<&-
    rm -f "$scratch/service.out"

    # The nightly backup: its first line says it was done, its second names the file.
    unit_command "$units/tolvane-backup@.service" "$bin" "$data"
    (cd "$data" && HOME=$home exec "${command[@]}") >"$scratch/backup" 2>"$scratch/backup.err" ||
        fail "backup: $(cat "$scratch/backup" "$scratch/backup.err")"
    local file
    file=$(sed -n 2p "$scratch/backup")
    [ -s "$file" ] || fail "backup wrote no file: $(cat "$scratch/backup")"
}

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
    local second
    second=$(HOME=$home TOLVANE_HOME=$data "$bin/tolvane-db" rooms list "$data/lodgex.db" |
        awk -v first="$room" '$1 == "room" && $2 != first {print $2; exit}')
    check_services "$root" "$prefix" "$home" "$data" "$second"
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
