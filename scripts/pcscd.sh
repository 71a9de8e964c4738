#!/usr/bin/env bash
# Starts, stops or reports the PC/SC daemon with the virtual reader driver (vsmartcard-vpcd,
# configured by its package's reader.conf to listen on 127.0.0.1:35963), without systemd:
#
#   scripts/pcscd.sh start    starts pcscd in the foreground, in the background, unless it runs
#   scripts/pcscd.sh stop     stops it, only when this script started it
#   scripts/pcscd.sh status   "running PID" (exit 0) or "stopped" (exit 1)
#
# start prints "started PID" or "already running PID"; only the caller that saw "started"
# should call stop. The daemon needs root (it owns /run/pcscd).
set -euo pipefail

run_dir=/run/pcscd
daemon_pid_file=$run_dir/pcscd.pid
# Written only when this script started the daemon: stop leaves any other pcscd alone.
owned_pid_file=${TOLVANE_PCSCD_OWNED:-/tmp/tolvane-pcscd.pid}
log_file=${TOLVANE_PCSCD_LOG:-/tmp/tolvane-pcscd.log}

running_pid() {
    local pid
    pid=$(tr -cd 0-9 2>/dev/null <"$daemon_pid_file" || true)
    if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null && [ "$(cat /proc/"$pid"/comm 2>/dev/null)" = pcscd ]; then
        echo "$pid"
        return 0
    fi
    return 1
}

start() {
    local pid
    if pid=$(running_pid); then
        echo "already running $pid"
        return 0
    fi
    if [ "$(id -u)" -ne 0 ]; then
        echo "pcscd needs root" >&2
        return 1
    fi
    command -v pcscd >/dev/null || { echo "pcscd is not installed (scripts/deps.sh)" >&2; return 1; }
    [ -f /usr/lib/pcsc/drivers/serial/libifdvpcd.so ] ||
        { echo "the virtual reader driver is not installed (vsmartcard-vpcd)" >&2; return 1; }
    mkdir -p "$run_dir"
    # A stale pid file or socket of a daemon that died would make pcscd refuse to start.
    rm -f "$daemon_pid_file" "$run_dir/pcscd.comm"
    setsid pcscd --foreground >"$log_file" 2>&1 </dev/null &
    local started=$!
    for _ in $(seq 1 100); do
        if [ -S "$run_dir/pcscd.comm" ] && running_pid >/dev/null; then
            echo "$started" >"$owned_pid_file"
            echo "started $started"
            return 0
        fi
        if ! kill -0 "$started" 2>/dev/null; then
            echo "pcscd exited at once; see $log_file" >&2
            return 1
        fi
        sleep 0.05
    done
    kill "$started" 2>/dev/null || true
    echo "pcscd did not come up; see $log_file" >&2
    return 1
}

stop() {
    local owned
    owned=$(cat "$owned_pid_file" 2>/dev/null || true)
    if [ -z "$owned" ]; then
        echo "not started here"
        return 0
    fi
    rm -f "$owned_pid_file"
    if kill -0 "$owned" 2>/dev/null && [ "$(cat /proc/"$owned"/comm 2>/dev/null)" = pcscd ]; then
        kill "$owned"
        for _ in $(seq 1 100); do
            kill -0 "$owned" 2>/dev/null || { echo "stopped"; return 0; }
            sleep 0.05
        done
        kill -KILL "$owned" 2>/dev/null || true
    fi
    echo "stopped"
}

status() {
    local pid
    if pid=$(running_pid); then
        echo "running $pid"
        return 0
    fi
    echo "stopped"
    return 1
}

case "${1:-}" in
start | stop | status) "$1" ;;
*)
    echo "usage: $0 start|stop|status" >&2
    exit 2
    ;;
esac
