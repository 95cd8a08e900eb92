# Shared set-up for the end-to-end tests: a private Xvfb server, a private copy of the
# kestrix binary (it reads Kestrix.ini beside itself), and helpers to look at its windows.
set -euo pipefail

KESTRIX_BUILT=$1
RECORDER_BUILT=$2
WORK=$(mktemp -d /tmp/kestrix-e2e.XXXXXX)
APP=$WORK/app
mkdir -p "$APP"
cp "$KESTRIX_BUILT" "$APP/kestrix"
# As installed: the program that shows a tool's output and the client sit beside it.
cp "$(dirname "$KESTRIX_BUILT")/kestrix-run" "$APP/kestrix-run"
cp "$(dirname "$KESTRIX_BUILT")/kestrix-client" "$APP/kestrix-client"
CLIENT=$APP/kestrix-client
# Kestrix.ini beside the program makes it a portable copy: everything stays in $APP.
: >"$APP/Kestrix.ini"
KESTRIX=$APP/kestrix
KESTRIX_PID=
RESIDENT_PID=
XVFB_PID=

cleanup() {
    # SIGTERM lets an open configuration window save first: wait for that before removing
    # the folder it writes into.
    if [ -n "$KESTRIX_PID" ] && kill "$KESTRIX_PID" 2>/dev/null; then
        for _ in $(seq 100); do
            kill -0 "$KESTRIX_PID" 2>/dev/null || break
            sleep 0.05
        done
        kill -KILL "$KESTRIX_PID" 2>/dev/null || true
    fi
    [ -n "$RESIDENT_PID" ] && kill -KILL "$RESIDENT_PID" 2>/dev/null || true
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
    chmod -R u+w "$WORK" 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    shot failure || true
    exit 1
}

source "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"

# install_tool NAME [SLEEP_MS]: a recorder copy at $WORK/tools/NAME.
install_tool() {
    mkdir -p "$WORK/tools"
    cp "$RECORDER_BUILT" "$WORK/tools/$1"
    echo "${2:-0}" >"$WORK/tools/$1.sleep"
}

start_kestrix() {
    "$KESTRIX" "$@" >"$WORK/kestrix.out" 2>&1 &
    KESTRIX_PID=$!
}

# Prints "id x y width height name" for each mapped window of kestrix.
kestrix_windows() {
    local id
    for id in $(xdotool search --onlyvisible --class kestrix 2>/dev/null); do
        # A window may close between the search and these questions (a menu that was just
        # answered): it is then passed over.
        local X= Y= WIDTH= HEIGHT=
        eval "$(xdotool getwindowgeometry --shell "$id" 2>/dev/null |
            grep -E '^(X|Y|WIDTH|HEIGHT)=')"
        [ -n "$X" ] || continue
        echo "$id $X $Y $WIDTH $HEIGHT $(xdotool getwindowname "$id" 2>/dev/null)"
    done
}

# wait_for_window PATTERN: waits until a mapped window line matches the awk condition.
wait_for_window() {
    local condition=$1 line
    for _ in $(seq 200); do
        line=$(kestrix_windows | awk "$condition" | head -n1)
        if [ -n "$line" ]; then
            echo "$line"
            return 0
        fi
        sleep 0.05
    done
    kestrix_windows >&2 || true
    fail "no window matching: $condition"
}

# wait_for_no_window PATTERN: waits until no mapped window line matches the awk condition.
wait_for_no_window() {
    for _ in $(seq 200); do
        kestrix_windows | awk "$1" | grep -q . || return 0
        sleep 0.05
    done
    fail "a window still matches: $1"
}

# wait_for_focus WINDOW_LINE: waits until that window has the keyboard focus, so that keys
# typed next reach it and not the window that had it before.
wait_for_focus() {
    local id
    read -r id _ <<<"$1"
    for _ in $(seq 200); do
        [ "$(xdotool getwindowfocus 2>/dev/null)" = "$id" ] && return 0
        sleep 0.05
    done
    fail "window $id never got the focus"
}

wait_for_menu() {
    wait_for_window '!/Kestrix Highlight Menu/ && $4 > 100'
}

pointer() {
    xdotool getmouselocation --shell | grep -E '^(X|Y)=' | tr '\n' ' '
}

# wait_for_exit SECONDS: the kestrix process must end by itself within that time.
wait_for_exit() {
    local limit=$1
    for _ in $(seq $((limit * 20))); do
        if ! kill -0 "$KESTRIX_PID" 2>/dev/null; then
            wait "$KESTRIX_PID" || true
            KESTRIX_PID=
            return 0
        fi
        sleep 0.05
    done
    fail "kestrix still running after ${limit}s"
}

# shot NAME: with KESTRIX_SHOTS set to a folder (and ImageMagick at hand), a picture of the
# whole screen as NAME.png there.
shot() {
    [ -n "${KESTRIX_SHOTS:-}" ] && command -v import >/dev/null || return 0
    mkdir -p "$KESTRIX_SHOTS"
    sleep 0.3
    import -window root "$KESTRIX_SHOTS/$1.png"
}

# open_configuration: starts kestrix, chooses "Configure Kestrix" and waits for the window.
# Sets CONFIG (its line), CONFIG_ID, and DX, DY: how much wider and taller it is than the
# 931 x 299 its controls were placed in, which anchored controls move by.
open_configuration() {
    xdotool mousemove 300 200
    start_kestrix
    wait_for_menu >/dev/null
    xdotool key Down Return
    CONFIG=$(wait_for_window '$4 >= 947 && /Kestrix$/')
    local width height
    read -r CONFIG_ID _ _ width height _ <<<"$CONFIG"
    DX=$((width - 931))
    DY=$((height - 299))
}

# click_at WINDOW_LINE X Y: a left click at a point of that window's client area (the line
# as wait_for_window prints it).
click_at() {
    local _id wx wy
    read -r _id wx wy _ <<<"$1"
    xdotool mousemove $((wx + $2)) $((wy + $3)) click 1
    sleep 0.15
}

# choose_file PATH: types PATH into the host commands' open-file dialog, accepts it and waits
# for the dialog to close. The dialog offers the file chosen last; the typed path replaces it.
choose_file() {
    wait_for_focus "$(wait_for_window '/Select tools.ini or a file near it./')"
    sleep 0.3
    xdotool key ctrl+a
    xdotool type --delay 5 "$1"
    xdotool key Return
    for _ in $(seq 100); do
        kestrix_windows | grep -q 'Select tools.ini' || return 0
        sleep 0.05
    done
    fail "the open-file dialog stayed open"
}

# answer_message: waits for a message box and presses its default button (Yes, or OK).
answer_message() {
    wait_for_focus "$(wait_for_window '/ Kestrix$/ && $4 < 900')"
    xdotool key Return
    sleep 0.3
}

# wait_for_record FILE: waits (up to 10 s) until a started recorder has written its whole
# log: Kestrix may end before the tool it started has. The caller's own check tells a log
# that never came.
wait_for_record() {
    for _ in $(seq 200); do
        grep -q '^end' "$1" 2>/dev/null && return 0
        sleep 0.05
    done
    return 0
}

# field FILE KEY: the values of KEY lines in a recorder log.
field() {
    sed -n "s/^$2 //p" "$1"
}

# A resident instance (kept ready) for this display, once it listens; cleanup ends it.
resident_ready() {
    for _ in $(seq 200); do
        [ -S "$XDG_RUNTIME_DIR/kestrix/resident-${DISPLAY//:/_}.sock" ] && return 0
        sleep 0.05
    done
    fail "the resident instance did not start: $(cat "$WORK/resident.out")"
}
start_resident() {
    "$KESTRIX" --resident >"$WORK/resident.out" 2>&1 &
    RESIDENT_PID=$!
    resident_ready
}
# kestrix-client with the IDE's values in `host`, as the IDE runs it.
start_client() {
    (cd "$WORK" && "$CLIENT" "${host[@]}") >"$WORK/kestrix.out" 2>&1 &
    KESTRIX_PID=$!
}
