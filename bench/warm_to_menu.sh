#!/usr/bin/env bash
# Time from starting the program an IDE runs to the menu painted (the last X DAMAGE in a
# window mapped since, once drawing has stopped for 150 ms), on an Xvfb server, for 20 and
# 5000 tools with their icons cached. Runs in turn (so a slower or faster moment of the
# machine weighs on all alike):
#   warm      kestrix-client with a resident Kestrix ready
#   cold      kestrix
#   fallback  kestrix-client with no resident instance (one failed connect, then exec kestrix)
#   first     the first request to a resident instance just started (restarted each run)
#   reloaded  the first request after the settings file changed and was read again
#   another   with PROJECT_TOOLS, a request naming a project the instance has not shown yet,
#             which an instance before it showed (so it is among the projects kept)
#   new       then a project no instance has shown (a new one each round)
#   and, at the last size, the first request of a resident that keeps no project, naming a new
#   one (an instance started for each)
# and /bin/true's start, the floor of any program. Prints medians and ranges.
#   [PROJECT_TOOLS=N] [SIZES="20 5000"] bench/warm_to_menu.sh [build-dir] [runs]
set -euo pipefail
BUILD=${1:-build}
RUNS=${2:-11}
WORK=$(mktemp -d /tmp/kestrix-warm.XXXXXX)
XVFB_PID=
RESIDENT_PID=
cleanup() {
    [ -n "$RESIDENT_PID" ] && kill "$RESIDENT_PID" 2>/dev/null || true
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT
source "$(dirname "$0")/../tests/e2e/xvfb.sh"
source "$(dirname "$0")/menu_fixture.sh"
start_xvfb
xdotool mousemove 100 100
cc -O2 -o "$WORK/painted" "$(dirname "$0")/painted.c" -lX11 -lXdamage
mkdir -p "$WORK/app" "$WORK/empty-run/kestrix"
chmod 700 "$WORK/empty-run" "$WORK/empty-run/kestrix"
cp "$BUILD/kestrix" "$BUILD/kestrix-client" "$WORK/app/"
# With PROJECT_TOOLS=N, the IDE names a project whose trusted tool file holds N tools.
host=(/work/a.hex "" "$(project_for)" "" "" PIC 20000000 1 1 w Dummy)
# ... and, last in each round, another project of as many tools, which that resident instance
# has not shown before.
other=(/work/b.hex "" "$(project_for other-project)" "" "" PIC 20000000 1 1 w Dummy)

painted() { "$WORK/painted" 150 "$@" 2>/dev/null; sleep 0.15; }
start_resident() {
    "$WORK/app/kestrix" --resident >/dev/null 2>&1 &
    RESIDENT_PID=$!
    for _ in $(seq 400); do
        [ -S "$XDG_RUNTIME_DIR/kestrix/resident-${DISPLAY//:/_}.sock" ] && return 0
        sleep 0.01
    done
    echo "the resident instance did not start" >&2
    exit 1
}
stop_resident() {
    kill "$RESIDENT_PID" 2>/dev/null || true
    wait "$RESIDENT_PID" 2>/dev/null || true
    RESIDENT_PID=
    rm -f "$XDG_RUNTIME_DIR/kestrix/"*.sock
}
stats() { # FILE: median, min-max
    sort -n "$1" | awk '{ a[NR] = $1 } END { printf "%.1f (%.1f-%.1f)", a[int((NR + 1) / 2)], a[1], a[NR] }'
}
median() { sort -n "$1" | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
true_ms() {
    local start end
    start=$(date +%s%N)
    /bin/true
    end=$(date +%s%N)
    awk -v d=$((end - start)) 'BEGIN { printf "%.2f\n", d / 1e6 }'
}

# Another project, shown by an instance before the rounds, as the user's earlier project.
show_other_once() {
    start_resident
    sleep 0.5
    painted "$WORK/app/kestrix-client" "${other[@]}" >/dev/null
    painted "$WORK/app/kestrix-client" "${host[@]}" >/dev/null
    stop_resident
}

printf '%-6s %-22s %-22s %-22s %-22s %-22s %s\n' tools warm_ms cold_ms fallback_ms first_ms \
    reloaded_ms "fallback/cold first/warm reloaded/warm"
for n in ${SIZES:-20 5000}; do
    settings_for "$n" 0
    cache_for "$n"
    : >"$WORK/warm" && : >"$WORK/cold" && : >"$WORK/fallback" && : >"$WORK/first"
    : >"$WORK/reloaded" && : >"$WORK/another" && : >"$WORK/new"
    [ -n "${PROJECT_TOOLS:-}" ] && show_other_once
    for round in $(seq "$RUNS"); do
        start_resident
        sleep 0.5 # the off-screen show and the socket are done
        painted "$WORK/app/kestrix-client" "${host[@]}" >>"$WORK/first"
        painted "$WORK/app/kestrix-client" "${host[@]}" >>"$WORK/warm"
        painted "$WORK/app/kestrix" "${host[@]}" >>"$WORK/cold"
        XDG_RUNTIME_DIR=$WORK/empty-run painted "$WORK/app/kestrix-client" "${host[@]}" \
            >>"$WORK/fallback"
        painted "$WORK/app/kestrix-client" "${host[@]}" >>"$WORK/warm"
        settings_for "$n" 0 # the same list, saved again
        sleep 0.5           # read again
        painted "$WORK/app/kestrix-client" "${host[@]}" >>"$WORK/reloaded"
        if [ -n "${PROJECT_TOOLS:-}" ]; then
            painted "$WORK/app/kestrix-client" "${other[@]}" >>"$WORK/another"
            fresh=(/work/c.hex "" "$(project_for "new-$n-$round")" "" "" PIC 20000000 1 1 w Dummy)
            painted "$WORK/app/kestrix-client" "${fresh[@]}" >>"$WORK/new"
            # Back to the first project, which the next instance then shows at its start.
            painted "$WORK/app/kestrix-client" "${host[@]}" >/dev/null
        fi
        stop_resident
    done
    printf '%-6s %-22s %-22s %-22s %-22s %-22s %s %s %s\n' "$n" "$(stats "$WORK/warm")" \
        "$(stats "$WORK/cold")" "$(stats "$WORK/fallback")" "$(stats "$WORK/first")" \
        "$(stats "$WORK/reloaded")" \
        "$(ratio "$(median "$WORK/fallback")" "$(median "$WORK/cold")")" \
        "$(ratio "$(median "$WORK/first")" "$(median "$WORK/warm")")" \
        "$(ratio "$(median "$WORK/reloaded")" "$(median "$WORK/warm")")"
    if [ -n "${PROJECT_TOOLS:-}" ]; then
        printf '       another project, kept from before: %s ms, %s x warm\n' \
            "$(stats "$WORK/another")" \
            "$(ratio "$(median "$WORK/another")" "$(median "$WORK/warm")")"
        printf '       a new project, never shown: %s ms, %s x warm\n' \
            "$(stats "$WORK/new")" "$(ratio "$(median "$WORK/new")" "$(median "$WORK/warm")")"
    fi
done
if [ -n "${PROJECT_TOOLS:-}" ]; then
    : >"$WORK/first-new"
    for round in $(seq "$RUNS"); do
        fresh=(/work/c.hex "" "$(project_for "first-$round")" "" "" PIC 20000000 1 1 w Dummy)
        # No project kept: the section goes, up to the next one.
        awk '/^\[/ { skip = /^\[ResidentProject\]/ } !skip' "$WORK/app/KestrixState.ini" \
            >"$WORK/state.ini" && mv "$WORK/state.ini" "$WORK/app/KestrixState.ini"
        start_resident
        sleep 0.5
        painted "$WORK/app/kestrix-client" "${fresh[@]}" >>"$WORK/first-new"
        stop_resident
    done
    printf '       first request after a start with no project kept, naming a new one: %s ms\n' \
        "$(stats "$WORK/first-new")"
fi
for _ in $(seq 21); do true_ms; done >"$WORK/true"
printf '\n/bin/true, started the same way: %s ms\n' "$(stats "$WORK/true")"
# The resident instance's memory at the largest list.
start_resident
sleep 0.5
printf "resident instance at %s tools: %s MiB resident\n" "$n" \
    "$(awk '/VmRSS/ { printf "%.1f", $2 / 1024 }' "/proc/$RESIDENT_PID/status")"
