#!/usr/bin/env bash
# The Debian package on this machine, as a hotel's installer meets it: installed with apt, the
# services' units checked where they now lie, the installed `tolvane` started under a virtual
# display with no installation, its first-start dialog answered by keyboard, the login answered,
# the front desk reached; then the package removed, and the hotel's home folder must be untouched.
#   scripts/check-package.sh [PACKAGE.deb]     (default: the newest build/tolvane_*_amd64.deb)
# Needs root, apt-get, Xvfb and xdotool. The package must not be installed before: it is removed
# at the end whatever happens.
set -euo pipefail
cd "$(dirname "$0")/.."
package=${1:-$(ls -t "${TOLVANE_BUILD_DIR:-build}"/tolvane_*_amd64.deb 2>/dev/null | head -1 || true)}
[ -n "$package" ] && [ -f "$package" ] || { echo "no package: run scripts/package.sh" >&2; exit 2; }
package=$(cd "$(dirname "$package")" && pwd)/$(basename "$package")
for tool in apt-get dpkg-query Xvfb xdotool; do
    command -v "$tool" >/dev/null || { echo "$tool is missing" >&2; exit 2; }
done
[ "$(id -u)" = 0 ] || { echo "run as root (the package is installed)" >&2; exit 2; }
if dpkg-query -W -f '${Status}' tolvane 2>/dev/null | grep -q "ok installed"; then
    echo "tolvane is installed already: remove it first" >&2
    exit 2
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/tolvane-package.XXXXXX")
emulator= xvfb= program=
installed=
cleanup() {
    for pid in $program $xvfb $emulator; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    if [ -n "$installed" ]; then
        DEBIAN_FRONTEND=noninteractive apt-get remove -y tolvane >/dev/null 2>&1 || true
    fi
    rm -rf "$scratch"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
step() { echo "--- $*"; }

step "apt-get install $package"
installed=1
DEBIAN_FRONTEND=noninteractive apt-get install -y "$package" >"$scratch/apt.log" 2>&1 ||
    fail "apt-get install: $(tail -20 "$scratch/apt.log")"
[ "$(command -v tolvane)" = /usr/bin/tolvane ] || fail "tolvane is not on PATH as /usr/bin/tolvane"

step "the services' units"
if command -v systemd-analyze >/dev/null; then
    systemd-analyze verify tolvane-key@.service tolvane-backup@.service tolvane-backup@.timer ||
        fail "systemd-analyze verify"
fi
# Installed off: nothing of the package is wanted by a target until the administrator enables it.
if ls /etc/systemd/system/*/tolvane-* >/dev/null 2>&1; then
    fail "the package enabled a service: $(ls /etc/systemd/system/*/tolvane-*)"
fi

# The installer's desk user: a fresh home, English texts, no installation anywhere.
export HOME=$scratch/home LANG=C.UTF-8 LC_ALL=C.UTF-8
unset TOLVANE_HOME TOLVANE_INSTALL_DATA TOLVANE_DOC_DIR LD_LIBRARY_PATH
mkdir -p "$HOME"
data=$HOME/.local/share/tolvane
texts=/usr/share/tolvane/ic.ini.en
# A text of the installed English table: section, entry.
text() {
    tr -d '\r' <"$texts" | awk -v section="[$1]" -v key="$2" '
        /^\[/ { in_section = ($0 == section) }
        in_section && index($0, key "=") == 1 { print substr($0, length(key) + 2); exit }'
}
first_start_title=$(text form 90)
login_title=$(text form 1)
console_title=$(text version 1)
[ -n "$first_start_title" ] && [ -n "$login_title" ] && [ -n "$console_title" ] || fail "window titles not in $texts"

step "the card encoder (emulated)"
tolvane-encoder-emu --link "$scratch/encoder" --control "$scratch/encoder.ctl" >"$scratch/emulator.log" 2>&1 &
emulator=$!
mkfifo "$scratch/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$scratch/display" >"$scratch/xvfb.log" 2>&1 &
xvfb=$!
read -r -t 30 display <"$scratch/display" || fail "Xvfb did not start: $(cat "$scratch/xvfb.log")"
export DISPLAY=:$display QT_QPA_PLATFORM=xcb
for _ in $(seq 100); do
    grep -q ready "$scratch/emulator.log" && break
    sleep 0.1
done
grep -q ready "$scratch/emulator.log" || fail "the emulator did not start: $(cat "$scratch/emulator.log")"

# The window named TITLE (a whole title), waited for as it appears; its id.
window() { timeout "${TOLVANE_WINDOW_WAIT:-60}" xdotool search --sync --onlyvisible --name "^$(printf '%s' "$1" | sed 's/[][\.*^$()+?{}|]/\\&/g')\$" | head -1; }
# The titles of the windows on the display, for a failure's message.
windows() {
    local id
    for id in $(xdotool search --onlyvisible --name . 2>/dev/null); do
        printf '"%s" ' "$(xdotool getwindowname "$id")"
    done
}
# Keys typed into the window ID, which gets the keyboard first.
keys() {
    local id=$1
    shift
    xdotool windowfocus --sync "$id"
    for key in "$@"; do
        case $key in
        key:*) xdotool key --clearmodifiers "${key#key:}" ;;
        *) xdotool type --delay 20 "$key" ;;
        esac
    done
}

step "tolvane with no installation: the first start"
tolvane >"$scratch/tolvane.log" 2>&1 &
program=$!
dialog=$(window "$first_start_title") || true
[ -n "$dialog" ] || fail "no first-start dialog; windows: $(windows); $(cat "$scratch/tolvane.log")"
# The dialog opens in the first operator's name; the encoder's port is the field before it.
keys "$dialog" key:shift+Tab "$scratch/encoder" key:Tab admin key:Tab secret1 key:Tab secret1 key:Return

step "the login"
login=$(window "$login_title") || true
[ -n "$login" ] || fail "no login after the first start; windows: $(windows); $(cat "$scratch/tolvane.log")"
[ -f "$data/lodgex.db" ] && [ -f "$data/sys.ini" ] || fail "the first start made no installation in $data"
# As a receptionist does: Enter goes from the name to the password and on to OK, and presses it.
keys "$login" admin key:Return secret1 key:Return key:Return
console=$(window "$console_title") || true
[ -n "$console" ] || fail "the login did not reach the front desk; windows: $(windows); $(cat "$scratch/tolvane.log")"
kill "$program"
wait "$program" 2>/dev/null || true
program=

step "the nightly backup's command for that home"
tolvane-db backup --home "$data" >"$scratch/backup" 2>"$scratch/backup.err" ||
    fail "backup: $(cat "$scratch/backup" "$scratch/backup.err")"
[ -s "$(sed -n 2p "$scratch/backup")" ] || fail "backup wrote no file: $(cat "$scratch/backup")"

step "apt-get remove tolvane"
(cd "$HOME" && find . -type f -exec sha256sum {} + | sort) >"$scratch/home.before"
DEBIAN_FRONTEND=noninteractive apt-get remove -y tolvane >"$scratch/apt.log" 2>&1 ||
    fail "apt-get remove: $(tail -20 "$scratch/apt.log")"
installed=
[ ! -e /usr/bin/tolvane ] || fail "/usr/bin/tolvane is still there"
(cd "$HOME" && find . -type f -exec sha256sum {} + | sort) >"$scratch/home.after"
diff "$scratch/home.before" "$scratch/home.after" || fail "removing the package changed the home folder"
echo "package ok: installed, first start, login, removed; the home folder is untouched"
