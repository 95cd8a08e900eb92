# Kestrix in a Wayland session (run by `make test-wayland`, not by `make test`): Weston nested
# in a private Xvfb, with Xwayland. With DISPLAY set (Xwayland) Kestrix chooses X11 by itself,
# and the menu opens there and starts the tool chosen with the keyboard. With only
# WAYLAND_DISPLAY it runs on Wayland without the overlay or a pointer warp, says so once, and
# ends on request.
#   tests/wayland/test_wayland.sh KESTRIX_BINARY RECORDER_BINARY
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../e2e/lib.sh"
for program in weston Xwayland; do
    command -v "$program" >/dev/null || fail "$program is missing (make test-wayland installs it)"
done
[ -e /usr/lib/x86_64-linux-gnu/qt6/plugins/platforms/libqwayland-generic.so ] ||
    ls /usr/lib/*/qt6/plugins/platforms/libqwayland* >/dev/null 2>&1 ||
    fail "Qt's Wayland platform is missing (qt6-wayland)"
WESTON_PID=
trap '[ -n "$WESTON_PID" ] && kill "$WESTON_PID" 2>/dev/null; cleanup' EXIT
start_xvfb
screen=$DISPLAY # Weston's output is a window there
# The x11 back end: headless Weston's Xwayland crashed on pointer grabs.
weston --backend=x11-backend.so --xwayland --socket=kestrix-test --width=1200 --height=760 \
    --idle-time=0 --no-config >"$WORK/weston.log" 2>&1 &
WESTON_PID=$!
xwayland=
for _ in $(seq 200); do
    xwayland=$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$WORK/weston.log")
    [ -n "$xwayland" ] && [ -S "$XDG_RUNTIME_DIR/kestrix-test" ] && break
    sleep 0.05
done
[ -n "$xwayland" ] || fail "weston did not start: $(tail -n 5 "$WORK/weston.log")"
export WAYLAND_DISPLAY=kestrix-test
host=(/work/a.hex /work/a.c /work/a.prj "" "" PIC16F877A 20000000 12 5 word Dummy)

# Xwayland: X11 chosen without QT_QPA_PLATFORM, the highlighter and the menu on X11.
install_tool chosen
printf '%s\r\n' '[Tools]' 'Count=1' 'ToolName_0=Chosen' "ToolPath_0=$WORK/tools/chosen" \
    'ToolArguments_0=%ROW %CHIP_NAME' '[Options]' 'DisplayHighlighter=1' >"$APP/Kestrix.ini"
export DISPLAY=$xwayland # Xwayland starts on this first connection
start_kestrix "${host[@]}"
wait_for_menu >/dev/null
xdotool key Down Down Return
wait_for_exit 10
[ "$(field "$WORK/tools/chosen.log" arg | tr '\n' ' ')" = "12 PIC16F877A " ] ||
    fail "the chosen tool did not run with its values: $(cat "$WORK/tools/chosen.log" 2>&1)"
grep -q "wayland" "$WORK/kestrix.out" && fail "Qt's Wayland back end was used: $(cat "$WORK/kestrix.out")"

# Wayland alone: the menu is shown where Weston puts it; no overlay, no warp, one log line.
unset DISPLAY
QT_LOGGING_RULES="kestrix.*=true" start_kestrix "${host[@]}"
for _ in $(seq 200); do
    grep -q "Wayland: no highlight overlay" "$WORK/kestrix.out" && break
    kill -0 "$KESTRIX_PID" 2>/dev/null || fail "kestrix ended on Wayland: $(cat "$WORK/kestrix.out")"
    sleep 0.05
done
grep -q "Wayland: no highlight overlay" "$WORK/kestrix.out" ||
    fail "no word of Wayland's limits: $(cat "$WORK/kestrix.out")"
sleep 0.5
kill -0 "$KESTRIX_PID" 2>/dev/null || fail "kestrix ended on Wayland: $(cat "$WORK/kestrix.out")"
[ "$(grep -c "Wayland: no highlight overlay" "$WORK/kestrix.out")" = 1 ] || fail "said more than once"
grep -q "Setting cursor position" "$WORK/kestrix.out" && fail "a pointer warp was tried"
DISPLAY=$screen shot wayland-menu
kill -TERM "$KESTRIX_PID"
wait_for_exit 5
echo "PASS: Xwayland and Wayland"
