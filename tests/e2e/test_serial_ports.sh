# A serial port question on a test bench: a pseudo-terminal stands in for a board, reached by
# a by-id link in a device tree of the test's own (KESTRIX_DEVICE_ROOT), while another program
# holds it open. The port is listed by its link, the start is held back with the name of the
# program that holds it: Cancel starts nothing, Start Anyway starts the flasher with the stable
# name, which is chosen again next time.
source "$(dirname "$0")/lib.sh"
start_xvfb
install_tool flash
HOLDER_PID=
PTY_PID=
stop_bench() {
    [ -n "$HOLDER_PID" ] && kill "$HOLDER_PID" 2>/dev/null || true
    [ -n "$PTY_PID" ] && kill "$PTY_PID" 2>/dev/null || true
    cleanup
}
trap stop_bench EXIT

# The bench's port: a pseudo-terminal kept open at its master side.
python3 -c '
import os, sys, time
master, slave = os.openpty()
print(os.ttyname(slave), flush=True)
os.close(slave)
time.sleep(600)' >"$WORK/pty" &
PTY_PID=$!
for _ in $(seq 100); do
    [ -s "$WORK/pty" ] && break
    sleep 0.05
done
PORT_TTY=$(head -n1 "$WORK/pty")
[ -c "$PORT_TTY" ] || fail "no pseudo-terminal: $PORT_TTY"
mkdir -p "$WORK/hw/dev/serial/by-id" "$WORK/hw/sys/class/tty"
STABLE=$WORK/hw/dev/serial/by-id/usb-Bench_Port_E2E-if00
ln -s "$PORT_TTY" "$STABLE"
export KESTRIX_DEVICE_ROOT=$WORK/hw
# A serial monitor left open on it.
bash -c 'exec 3<>"$1"; exec sleep 600' holder "$PORT_TTY" &
HOLDER_PID=$!
for _ in $(seq 100); do
    [ "$(readlink "/proc/$HOLDER_PID/exe" 2>/dev/null)" = "$(readlink -f "$(command -v sleep)")" ] &&
        break
    sleep 0.05
done

printf '%s\r\n' '[Tools]' 'Count=1' 'ToolName_0=Flash' "ToolPath_0=$WORK/tools/flash" \
    'ToolArguments_0=-p %PORT' \
    '[Questions]' 'Count=1' 'QuestionName_0=%PORT' 'QuestionPrompt_0=Board' \
    'QuestionKind_0=serial' \
    '[Options]' 'DisplayHighlighter=0' >"$APP/Kestrix.ini"
host=("$WORK/fw.hex" u p a l PIC 2000 12 5 w Dummy)
in_use="${PORT_TTY#/dev/} is in use by sleep (process $HOLDER_PID)."

# choose KEY [START]: the tool from the menu (START starts it: kestrix by default), the port
# as listed, then KEY in the box that says who holds it.
choose() {
    xdotool mousemove 300 200
    if [ -n "${2:-}" ]; then "$2"; else start_kestrix "${host[@]}"; fi
    wait_for_menu >/dev/null
    xdotool key Down Down Return
    wait_for_focus "$(wait_for_window '/Flash — Kestrix$/')"
    shot serial-question
    xdotool key Return
    local box
    box=$(wait_for_window '$6 == "Kestrix" && NF == 6')
    wait_for_focus "$box"
    shot port-in-use
    xdotool key "$1"
    wait_for_exit 10
}

choose Return # Cancel, the default
[ ! -e "$WORK/tools/flash.log" ] || fail "Cancel started the flasher"
grep -qF "$in_use" "$WORK/kestrix.out" || fail "not told who holds it: $(cat "$WORK/kestrix.out")"

choose alt+a # Start Anyway
wait_for_record "$WORK/tools/flash.log"
got=$(grep '^arg ' "$WORK/tools/flash.log" | tr '\n' '|')
[ "$got" = "arg -p|arg $STABLE|" ] || fail "the flasher got: $got"
grep -qF "%PORT:0=$STABLE" "$APP/KestrixState.ini" ||
    fail "the stable name was not remembered: $(cat "$APP/KestrixState.ini")"
rm "$WORK/tools/flash.log"

# Warm: the resident instance asks the same, and the client starts the flasher.
start_resident
choose alt+a start_client
wait_for_record "$WORK/tools/flash.log"
got=$(grep '^arg ' "$WORK/tools/flash.log" | tr '\n' '|')
[ "$got" = "arg -p|arg $STABLE|" ] || fail "warm, the flasher got: $got"
grep -qF "$in_use" "$XDG_STATE_HOME/kestrix/resident-${DISPLAY//:/_}.log" ||
    fail "warm: not told who holds it"
kill -0 "$HOLDER_PID" || fail "the program that held the port was ended"
echo "PASS"
