#!/usr/bin/env bash
# Time from starting kestrix to its menu window being mapped on an Xvfb server (highlighter
# off), for 20, 500, 2000 and 5000 tools with their icons cached, beside the same figure for a
# Qt program that only maps one QMenu with as many entries. The two are run in turn (so a
# slower or faster moment of the machine weighs on both alike); prints the medians and the
# cost per tool.
# With PROJECT_TOOLS=N, kestrix is also given a project file whose folder holds a trusted
# .kestrix-tools.ini of N tools, which the menu lists after the user's own.
# With BEFORE set to another kestrix binary (an earlier build), that binary is run in turn
# with the two as well, beside the same settings, and the after/before ratio is printed.
#   [BEFORE=old/kestrix] bench/time_to_menu.sh [build-dir] [runs]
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

[ -x "$BUILD/minimal_menu" ] || { echo "no $BUILD/minimal_menu: make benches first" >&2; exit 1; }
source "$(dirname "$0")/../tests/e2e/xvfb.sh"
start_xvfb
xdotool mousemove 100 100

mkdir -p "$WORK/app"
cp "$BUILD/kestrix" "$WORK/app/kestrix"
[ -n "${BEFORE:-}" ] && cp "$BEFORE" "$WORK/app/kestrix-before"

source "$(dirname "$0")/menu_fixture.sh"

# The IDE's values: with PROJECT_TOOLS, a project file beside a trusted tool file.
VALUES=()
PROJECT=$(project_for)
[ -n "$PROJECT" ] && VALUES=(a.hex u "$PROJECT" a l PIC 2000 1 1 w Dummy)

# One measurement in milliseconds: start the command, wait for the first MapNotify on the
# root window (with MAPS=2, also the second, printed after the first), then close the menu and
# let the program end.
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
    local seen=0 times=()
    while read -r -u 4 line; do
        if [[ $line == MapNotify* ]]; then
            mapped=$(date +%s%N)
            times+=($(((mapped - start) / 1000)))
            seen=$((seen + 1))
            [ "$seen" -ge "${MAPS:-1}" ] && break
        fi
    done
    exec 4<&-
    kill "$XEV_PID" 2>/dev/null || true
    wait "$XEV_PID" 2>/dev/null || true
    XEV_PID=
    xdotool key Escape
    wait "$pid" 2>/dev/null || true
    echo "${times[@]}"
}

median() {
    sort -n | awk '{ a[NR] = $1 } END { m = a[int((NR + 1) / 2)]; printf "%.1f", m / 1000 }'
}

printf '%-8s %14s %14s %8s %16s' tools kestrix_ms qt_menu_ms ratio kestrix_us_per_tool
[ -n "${BEFORE:-}" ] && printf ' %10s %13s' before_ms after/before
printf '\n'
for n in ${SIZES:-20 500 2000 5000}; do
    settings_for "$n" 0
    cache_for "$n"
    : >"$WORK/k" && : >"$WORK/q" && : >"$WORK/b"
    for _ in $(seq "$RUNS"); do
        measure "$WORK/app/kestrix" "${VALUES[@]}" >>"$WORK/k"
        measure "$BUILD/minimal_menu" "$n" >>"$WORK/q"
        [ -n "${BEFORE:-}" ] && measure "$WORK/app/kestrix-before" "${VALUES[@]}" >>"$WORK/b"
    done
    k=$(median <"$WORK/k")
    q=$(median <"$WORK/q")
    printf '%-8s %14s %14s %8s %16s' "$n" "$k" "$q" \
        "$(awk -v a="$k" -v b="$q" 'BEGIN { printf "%.2f", a / b }')" \
        "$(awk -v a="$k" -v n="$n" 'BEGIN { printf "%.1f", a * 1000 / n }')"
    if [ -n "${BEFORE:-}" ]; then
        b=$(median <"$WORK/b")
        printf ' %10s %13s' "$b" "$(awk -v a="$k" -v b="$b" 'BEGIN { printf "%.2f", a / b }')"
    fi
    printf '\n'
done

# With the highlighter on (20 tools): the frame's first showing against the bare menu's, and
# the animation's length, from the frame's showing to the menu's.
settings_for 20 1
cache_for 20
: >"$WORK/f" && : >"$WORK/a" && : >"$WORK/q"
for _ in $(seq "$RUNS"); do
    read -r frame menu <<<"$(MAPS=2 measure "$WORK/app/kestrix")"
    echo "$frame" >>"$WORK/f"
    echo $((menu - frame)) >>"$WORK/a"
    measure "$BUILD/minimal_menu" 20 >>"$WORK/q"
done
f=$(median <"$WORK/f")
q=$(median <"$WORK/q")
printf '\nhighlighter on, 20 tools: frame visible %s ms, bare menu %s ms, ratio %s; animation %s ms\n' \
    "$f" "$q" "$(awk -v a="$f" -v b="$q" 'BEGIN { printf "%.2f", a / b }')" "$(median <"$WORK/a")"
