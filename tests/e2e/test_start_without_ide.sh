# Started by hand rather than by an IDE: --help and --version answer and end, --configure
# opens the configuration window (which saves when closed), and without a display Kestrix
# says so in one line and ends with status 1.
source "$(dirname "$0")/lib.sh"

out=$("$KESTRIX" --help) || fail "--help did not exit 0"
grep -q '%HEX_FILE_NAME' <<<"$out" || fail "--help does not list the arguments: $out"
grep -q 'Kestrix.ini' <<<"$out" || fail "--help does not say where settings live"
"$KESTRIX" --version | grep -Eq '^kestrix [0-9]+\.[0-9]+\.[0-9]+$' || fail "--version"

status=0
err=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$KESTRIX" a b 2>&1) || status=$?
[ "$status" = 1 ] || fail "no display: status $status"
[ "$err" = "kestrix: cannot connect to a display (DISPLAY and WAYLAND_DISPLAY are unset)" ] ||
    fail "no display: $err"
status=0
err=$(env -u QT_QPA_PLATFORM DISPLAY=:4711 "$KESTRIX" 2>&1) || status=$?
[ "$status" = 1 ] || fail "a display that is not there: status $status (Qt's abort is 134)"
grep -q '^kestrix: ' <<<"$err" || fail "a display that is not there: $err"

start_xvfb
printf '%s\r\n' '[Options]' 'DisplayHighlighter=0' >"$APP/Kestrix.ini"
start_kestrix --configure
config=$(wait_for_window '$4 >= 947 && /Kestrix$/')
kestrix_windows | grep -v "$config" | awk '$4 > 100' | grep -q . && fail "a menu showed as well"
python3 "$(dirname "$0")/close_window.py" "$(cut -d' ' -f1 <<<"$config")"
wait_for_exit 5
grep -q '^\[Window\]' "$APP/Kestrix.ini" || fail "closing did not save"
echo "ok"
