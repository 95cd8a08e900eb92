#!/usr/bin/env bash
# How long a tool that writes one endless line (MB megabytes of "x", no line end) takes with its
# output shown in a Kestrix window, beside the same pipeline writing to /dev/null, and with the
# window stopped (SIGSTOP) while the tool writes. A window that cannot keep up must not hold
# the tool back: the goal is at most twice the /dev/null time plus one second, stopped or not.
#   bench/output_flood.sh [build-dir] [MB]
set -euo pipefail
BUILD=${1:-build}
MB=${2:-100}
source "$(dirname "$0")/output_bench.sh" flood
cat >"$WORK/flood" <<SCRIPT
#!/bin/sh
head -c ${MB}M /dev/zero | tr '\\0' x
date +%s%N >"$WORK/ended"
SCRIPT
chmod +x "$WORK/flood"
printf '[Tools]\r\nCount=1\r\nToolName_0=Flood\r\nToolPath_0=%s\r\nToolOutput_0=window\r\n[Options]\r\nDisplayHighlighter=0\r\n' \
    "$WORK/flood" >"$WORK/app/Kestrix.ini"

ms_since() { echo $((($(date +%s%N) - $1) / 1000000)); }

# The pipeline alone.
start=$(date +%s%N)
head -c "${MB}M" /dev/zero | tr '\0' x >/dev/null
null_ms=$(ms_since "$start")

# From the menu's choice to the tool's end; with STOP, the window is stopped as soon as it maps.
flood() {
    rm -f "$WORK/ended"
    open_menu
    local start
    start=$(date +%s%N)
    xdotool key Down Down Return
    if [ -n "${1:-}" ]; then
        for _ in $(seq 400); do
            pkill -STOP -f "^$WORK/app/kestrix --output-window" && break
            sleep 0.01
        done
    fi
    for _ in $(seq 12000); do
        [ -s "$WORK/ended" ] && break
        sleep 0.01
    done
    [ -s "$WORK/ended" ] || { echo "the tool did not end within 120 s" >&2; exit 1; }
    echo $((($(cat "$WORK/ended") - start) / 1000000))
    pkill -CONT -f "^$WORK/app/kestrix" 2>/dev/null || true
    pkill -f "^$WORK/app/kestrix --output-window" 2>/dev/null || true
    sleep 0.5
}
window_ms=$(flood)
stopped_ms=$(flood stop)
goal=$((2 * null_ms + 1000))
echo "${MB} MB on one line: /dev/null ${null_ms} ms, window ${window_ms} ms, stopped window ${stopped_ms} ms (goal <= ${goal} ms)"
