#!/usr/bin/env bash
# Time from starting kestrix to its menu window being mapped on an Xvfb server (highlighter
# off), for 20 and 5000 tools, beside the same figure for a Qt program that only maps one
# QMenu with as many entries. Prints the median of several runs.
#   bench/time_to_menu.sh [build-dir] [runs]
set -euo pipefail
BUILD=${1:-build}
RUNS=${2:-9}
WORK=$(mktemp -d /tmp/kestrix-ttm.XXXXXX)
XVFB_PID=
XEV_PID=
cleanup() {
    [ -n "$XEV_PID" ] && kill "$XEV_PID" 2>/dev/null || true
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1280x1024x24 -noreset -nolisten tcp 3>"$WORK/display" 2>/dev/null &
XVFB_PID=$!
for _ in $(seq 100); do [ -s "$WORK/display" ] && break; sleep 0.05; done
export DISPLAY=:$(head -n1 "$WORK/display")
export XDG_RUNTIME_DIR=$WORK/runtime
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
xdotool mousemove 100 100

mkdir -p "$WORK/app"
cp "$BUILD/kestrix" "$WORK/app/kestrix"

settings_for() {
    local n=$1 i
    {
        printf '[Tools]\r\nCount=%d\r\n' "$n"
        for ((i = 0; i < n; i++)); do
            printf 'ToolName_%d=Tool number %d\r\nToolPath_%d=/bin/true\r\nToolHandle_%d=%d\r\n' \
                "$i" "$i" "$i" "$i" $((i + 1))
        done
        printf '[Options]\r\nDisplayHighlighter=0\r\n'
    } >"$WORK/app/Kestrix.ini"
}

# One measurement in milliseconds: start the command, wait for the first MapNotify on the
# root window, then close the menu and let the program end.
measure() {
    local fifo=$WORK/events start line mapped
    rm -f "$fifo"
    mkfifo "$fifo"
    stdbuf -oL xev -root -event substructure >"$fifo" &
    XEV_PID=$!
    exec 4<"$fifo"
    sleep 0.2
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1 &
    local pid=$!
    while read -r -u 4 line; do
        if [[ $line == MapNotify* ]]; then
            mapped=$(date +%s%N)
            break
        fi
    done
    exec 4<&-
    kill "$XEV_PID" 2>/dev/null || true
    wait "$XEV_PID" 2>/dev/null || true
    XEV_PID=
    xdotool key Escape
    wait "$pid" 2>/dev/null || true
    echo $(((mapped - start) / 1000))
}

median() {
    sort -n | awk '{ a[NR] = $1 } END { m = a[int((NR + 1) / 2)]; printf "%.1f", m / 1000 }'
}

printf '%-8s %14s %14s %8s\n' tools kestrix_ms qt_menu_ms ratio
for n in 20 5000; do
    settings_for "$n"
    k=$(for _ in $(seq "$RUNS"); do measure "$WORK/app/kestrix"; done | median)
    q=$(for _ in $(seq "$RUNS"); do measure "$BUILD/minimal_menu" "$n"; done | median)
    printf '%-8s %14s %14s %8s\n' "$n" "$k" "$q" "$(awk -v a="$k" -v b="$q" 'BEGIN { printf "%.2f", a / b }')"
done
