# Under a window manager (Openbox) on a small screen (1024 x 600): the menu opens at the
# pointer, and a configuration window stored larger than the screen opens with its frame,
# title bar and buttons inside the screen; closing it stores the size it was given.
source "$(dirname "$0")/lib.sh"
command -v openbox >/dev/null || { echo "SKIP: openbox is not installed"; exit 0; }
start_xvfb 1024x600
openbox >"$WORK/openbox.log" 2>&1 &
WM_PID=$!
trap 'kill "$WM_PID" 2>/dev/null; cleanup' EXIT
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
grep -q "^Width=$w" "$APP/Kestrix.ini" && grep -q "^Height=$h" "$APP/Kestrix.ini" ||
    fail "the size given was not stored on close: $(grep -A4 Window "$APP/Kestrix.ini")"
echo "PASS"
