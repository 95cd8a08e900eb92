#!/usr/bin/env bash
# Whether the output window goes on answering the window manager while a build floods it: a
# tool writes MB megabytes of compiler messages (every line a warning the window recognises)
# into a Kestrix window, and the window is pinged as a window manager pings (_NET_WM_PING)
# every 10 ms from its mapping until SECONDS after. Prints, for each of ROUNDS runs, the
# longest wait for an answer and the pings never answered, then the median longest wait.
# The goal is 50 ms.
#   bench/output_ping.sh [build-dir] [MB] [ROUNDS] [SECONDS]
set -euo pipefail
BUILD=${1:-build}
MB=${2:-64}
ROUNDS=${3:-5}
SECONDS_PINGED=${4:-8}
source "$(dirname "$0")/output_bench.sh" ping
cc -O2 -o "$WORK/wm_ping" "$(dirname "$0")/wm_ping.c" -lX11
python3 - "$WORK/messages" "$MB" <<'PY'
import sys
size = int(sys.argv[2]) << 20
with open(sys.argv[1], "w") as out:
    n = written = 0
    while written < size:
        line = "src/module%d.c:%d:5: warning: unused variable 'x' [-Wunused-variable]\n" % (n % 97, n + 1)
        out.write(line)
        written += len(line)
        n += 1
PY
printf '[Tools]\r\nCount=1\r\nToolName_0=Build\r\nToolPath_0=/bin/cat\r\nToolArguments_0=%s\r\nToolOutput_0=window\r\n[Options]\r\nDisplayHighlighter=0\r\n' \
    "$WORK/messages" >"$WORK/app/Kestrix.ini"

longest=()
for round in $(seq "$ROUNDS"); do
    open_menu
    xdotool key Down Down Return
    window=
    for _ in $(seq 400); do
        window=$(xdotool search --onlyvisible --name '^Build — ' 2>/dev/null | head -n1) || true
        [ -n "$window" ] && break
        sleep 0.01
    done
    [ -n "$window" ] || { echo "no output window" >&2; exit 1; }
    "$WORK/wm_ping" "$window" "$SECONDS_PINGED" 10 >"$WORK/pings"
    title=$(xdotool getwindowname "$window")
    got=$(sed -n 's/^longest //p' "$WORK/pings")
    lost=$(sed -n 's/^lost //p' "$WORK/pings")
    echo "round $round: longest $got ms, lost $lost, $(grep -c '^[0-9]' "$WORK/pings") answered; $title"
    longest+=("$got")
    xdotool windowclose "$window" 2>/dev/null || xdotool key --window "$window" Escape || true
    pkill -f "^$WORK/app/kestrix" 2>/dev/null || true
    sleep 0.5
done
printf '%s\n' "${longest[@]}" | sort -n | awk '{a[NR]=$1} END {print "median longest wait:", a[int((NR+1)/2)], "ms (goal 50)"}'
