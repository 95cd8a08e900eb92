# Under a window manager (Openbox) on a small screen (1024 x 600): the menu opens at the
# pointer, and a configuration window stored larger than the screen opens with its frame,
# title bar and buttons inside the screen; closing it keeps the stored place and size for a
# larger screen unless the user moved the window. A stored place that fits is never moved,
# however the window manager's framing goes, under Openbox, IceWM and none.
source "$(dirname "$0")/lib.sh"
command -v openbox >/dev/null || { echo "SKIP: openbox is not installed"; exit 0; }
start_xvfb 1024x600
openbox >"$WORK/openbox.log" 2>&1 &
WM_PID=$!
trap 'kill "$WM_PID" 2>/dev/null || true; cleanup' EXIT
for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.05
done
install_tool t
printf '%s\r\n' '[Tools]' 'Count=1' 'ToolName_0=T' "ToolPath_0=$WORK/tools/t" \
    '[Options]' 'DisplayHighlighter=1' \
    '[Window]' 'Width=1147' 'Height=638' 'Left=100' 'Top=80' >"$APP/Kestrix.ini"

xdotool mousemove 400 300
start_kestrix /a.hex
read -r _ x y _ <<<"$(wait_for_menu)"
[ "$x $y" = "400 300" ] || fail "the menu opened at $x,$y, not at the pointer"
xdotool key Down Return
config=$(wait_for_window '$4 >= 900 && /Kestrix$/')
id=${config%% *}
inside=
for _ in $(seq 60); do
    # xwininfo, not xdotool: xdotool counts a reparented window's frame offset twice.
    info=$(xwininfo -id "$id")
    x=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")
    y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
    w=$(sed -n 's/.*Width: *//p' <<<"$info")
    h=$(sed -n 's/.*Height: *//p' <<<"$info")
    extents=$(xprop -id "$id" _NET_FRAME_EXTENTS | sed -n 's/.*= //p' | tr -d ' ')
    IFS=, read -r left right top bottom <<<"${extents:-0,0,0,0}"
    if [ -n "$extents" ] && [ $((x - left)) -ge 0 ] && [ $((y - top)) -ge 0 ] &&
        [ $((x + w + right)) -le 1024 ] && [ $((y + h + bottom)) -le 600 ]; then
        inside=yes
        break
    fi
    sleep 0.05
done
[ -n "$inside" ] || fail "the frame ($x,$y ${w}x$h, extents $extents) leaves the screen"
[ "$w" -ge 947 ] && [ "$h" -ge 338 ] || fail "shrunk below the minimum: ${w}x$h"
shot small-screen
python3 "$(dirname "$0")/close_window.py" "$id"
wait_for_exit 5

stored_place() { grep -A4 '^\[Window\]' "$APP/Kestrix.ini" | tr -d '\r' | tail -n4 | tr '\n' ' '; }
[ "$(stored_place)" = "Width=1147 Height=638 Left=100 Top=80 " ] ||
    fail "a window only fitted to the screen stored its fitted place: $(stored_place)"

# open_configuration: the configuration window from the pop-up's last entry; sets $id.
open_configuration() {
    xdotool mousemove 400 300
    start_kestrix /a.hex
    wait_for_menu >/dev/null
    xdotool key Down Return
    config=$(wait_for_window '$4 >= 900 && /Kestrix$/')
    id=${config%% *}
}

# kept_place WM: a stored place that fits is never moved, however the window manager (or
# none) frames the window. Framing once moved such a window to the corner, in most runs.
kept_place() {
    printf '%s\r\n' '[Tools]' 'Count=1' 'ToolName_0=T' "ToolPath_0=$WORK/tools/t" \
        '[Window]' 'Width=947' 'Height=400' 'Left=50' 'Top=90' >"$APP/Kestrix.ini"
    for run in 1 2 3; do
        open_configuration
        extents=
        if [ "$1" != none ]; then
            # The frame's top-left is where it was stored once the frame is on.
            for _ in $(seq 60); do
                extents=$(xprop -id "$id" _NET_FRAME_EXTENTS | sed -n 's/.*= //p' | tr -d ' ')
                [ -n "$extents" ] && break
                sleep 0.05
            done
        fi
        IFS=, read -r left right top bottom <<<"${extents:-0,0,0,0}"
        sleep 0.5 # a wrong move came within moments of the framing
        info=$(xwininfo -id "$id")
        x=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")
        y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
        [ "$((x - left)),$((y - top))" = "50,90" ] ||
            fail "$1, run $run: a window that fits was moved to $((x - left)),$((y - top))"
        python3 "$(dirname "$0")/close_window.py" "$id"
        wait_for_exit 5
        [ "$(stored_place)" = "Width=947 Height=400 Left=50 Top=90 " ] ||
            fail "$1, run $run: stored $(stored_place)"
    done
}

# start_wm COMMAND...: a window manager, waited for until it has taken the screen.
start_wm() {
    "$@" >"$WORK/wm.log" 2>&1 &
    WM_PID=$!
    for _ in $(seq 100); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
        sleep 0.05
    done
    fail "$1 did not start"
}

stop_wm() {
    kill "$WM_PID" 2>/dev/null || true
    wait "$WM_PID" 2>/dev/null || true
    # The root keeps the property of a manager that has gone; a stale one would be waited on.
    xprop -root -remove _NET_SUPPORTING_WM_CHECK 2>/dev/null || true
}

kept_place openbox

# A place the user gives is stored.
open_configuration
xdotool windowmove "$id" 30 60
for _ in $(seq 60); do
    y=$(xwininfo -id "$id" | sed -n 's/.*Absolute upper-left Y: *//p')
    [ "$y" != "$((90 + top))" ] && break
    sleep 0.05
done
python3 "$(dirname "$0")/close_window.py" "$id"
wait_for_exit 5
[ "$(stored_place)" != "Width=947 Height=400 Left=50 Top=90 " ] ||
    fail "the user's move was not stored"

stop_wm
kept_place none
if command -v icewm >/dev/null; then
    start_wm icewm
    kept_place icewm
    stop_wm
else
    echo "icewm is not installed: its framing was not checked"
fi
echo "PASS"
