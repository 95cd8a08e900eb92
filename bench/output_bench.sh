# What the output window's benchmarks share: a work folder named after the benchmark
# (kestrix-$1.XXXXXX), a private Xvfb server, kestrix with kestrix-run copied from $BUILD into
# $WORK/app, and open_menu; at the end, every kestrix started from there (woken first, should
# a benchmark have stopped it) and the server are ended and the folder removed.
WORK=$(mktemp -d "/tmp/kestrix-$1.XXXXXX")
XVFB_PID=
cleanup() {
    pkill -CONT -f "^$WORK/app/kestrix" 2>/dev/null || true
    pkill -f "^$WORK/app/kestrix" 2>/dev/null || true
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT

source "$(dirname "${BASH_SOURCE[0]}")/../tests/e2e/xvfb.sh"
start_xvfb
export XDG_STATE_HOME=$WORK/state
mkdir -p "$WORK/app"
cp "$BUILD/kestrix" "$BUILD/kestrix-run" "$WORK/app/"

# open_menu: kestrix started from $WORK/app at the pointer, once its menu shows (the tool to
# measure is then chosen with the keys).
open_menu() {
    xdotool mousemove 200 200
    "$WORK/app/kestrix" >/dev/null 2>&1 &
    for _ in $(seq 200); do
        xdotool search --onlyvisible --class kestrix >/dev/null 2>&1 && break
        sleep 0.05
    done
}
