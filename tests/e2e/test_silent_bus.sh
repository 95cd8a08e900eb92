# A session bus that takes connections and never answers (a stopped or hung dbus-daemon):
# the pop-up menu still opens, a tool that cannot start is still told (the notice is dropped,
# never waited for), Kestrix ends as soon as the menu closes, and a resident instance still
# listens. The tool gets the bus address Kestrix received.
source "$(dirname "$0")/lib.sh"
start_xvfb
install_tool rec
printf '#!/bin/sh\n' >"$WORK/tools/not-executable"
printf '%s\r\n' '[Tools]' 'Count=2' "ToolName_0=Stuck" "ToolPath_0=$WORK/tools/not-executable" \
    "ToolName_1=Rec" "ToolPath_1=$WORK/tools/rec" '[Options]' 'DisplayHighlighter=0' \
    >"$APP/Kestrix.ini"
python3 - "$WORK/silent.sock" <<'PY' &
import socket, sys
s = socket.socket(socket.AF_UNIX); s.bind(sys.argv[1]); s.listen(64)
held = []
while True:
    held.append(s.accept()[0])
PY
BUS=$!
trap 'kill "$BUS" 2>/dev/null; cleanup' EXIT
for _ in $(seq 100); do [ -S "$WORK/silent.sock" ] && break; sleep 0.05; done
export DBUS_SESSION_BUS_ADDRESS="unix:path=$WORK/silent.sock"

# A tool that cannot start: its notice would go to the bus.
start_kestrix
wait_for_menu >/dev/null
xdotool key Down Down Return
wait_for_exit 10
grep -q "does not answer" "$WORK/kestrix.out" || fail "the silent bus was not noticed: $(cat "$WORK/kestrix.out")"

start_kestrix
wait_for_menu >/dev/null
xdotool key Down Down Down Return
wait_for_exit 10
wait_for_record "$WORK/tools/rec.log"
grep -qx "env DBUS_SESSION_BUS_ADDRESS=unix:path=$WORK/silent.sock" "$WORK/tools/rec.log" ||
    fail "the tool did not get the bus address Kestrix received"
grep -q '^env QT_QPA_PLATFORM' "$WORK/tools/rec.log" && fail "Kestrix's display platform leaked into the tool"

start_resident
kill "$RESIDENT_PID"
wait "$RESIDENT_PID" 2>/dev/null || true
RESIDENT_PID=
echo PASS
