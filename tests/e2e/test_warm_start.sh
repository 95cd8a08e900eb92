# The warm start: a resident Kestrix keeps the menu ready and kestrix-client, run as the IDE
# would run kestrix, opens it at once. The chosen tool runs as the cold run would run it
# (same arguments, folder and environment); a changed settings file is never shown stale; the
# client falls back to a cold kestrix whenever the resident instance cannot serve: none
# running, another display, a menu already open, the instance killed mid-request.
source "$(dirname "$0")/lib.sh"
start_xvfb
install_tool rec
settings() { # NAME: the one tool's caption
    printf '%s\r\n' '[Tools]' 'Count=1' "ToolName_0=$1" "ToolPath_0=$WORK/tools/rec" \
        'ToolArguments_0="%HEX_FILE_NAME" %ROW "%WORD_AT_CURSOR"' '[Options]' \
        'DisplayHighlighter=0' >"$APP/Kestrix.ini.new"
    mv "$APP/Kestrix.ini.new" "$APP/Kestrix.ini" # as a save does it: a rename
}
settings "Recorded"
host=("$WORK/my file.hex" u p a l PIC 2000 12 5 "two words" Dummy)
export IDE_MARK=from-the-ide

# The menu's entries as a tool's caption: the second line of the menu.
choose_tool() {
    wait_for_menu >/dev/null
    xdotool key Down Down Return
    wait_for_exit 10
    wait_for_record "$WORK/tools/rec.log"
}
records() { grep -E '^(cwd|arg|env) ' "$WORK/tools/rec.log"; }

# Cold, for comparison: the client with no resident instance becomes kestrix.
start_client
choose_tool
cold=$(records)
[ -n "$cold" ] || fail "the cold run started nothing"
rm "$WORK/tools/rec.log"

# Warm: the same chain, run by the client.
start_resident
start_client
choose_tool
[ "$(records)" = "$cold" ] || fail "warm and cold runs differ:
$(records)
--- cold:
$cold"
grep -q 'arg two words' "$WORK/tools/rec.log" || fail "the values were not passed"
grep -q 'env IDE_MARK=from-the-ide' "$WORK/tools/rec.log" || fail "not the IDE's environment"
rm "$WORK/tools/rec.log"

# Escape closes the menu; the client ends like a cold run.
start_client
wait_for_menu >/dev/null
xdotool key Escape
wait_for_exit 5
[ ! -e "$WORK/tools/rec.log" ] || fail "a tool ran though none was chosen"

# "Configure Kestrix" in a warm menu: the configuration window of a kestrix of its own,
# started by the client with the host's values (the debug window would show them).
start_client
wait_for_menu >/dev/null
xdotool key Down Return
config=$(wait_for_window '$4 >= 947 && /Kestrix$/')
python3 "$(dirname "$0")/close_window.py" "${config%% *}"
wait_for_exit 10

# A settings change, then at once a request: the new list or a cold run, never the old one.
settings "Renamed"
start_client
read -r id _ <<<"$(wait_for_menu)"
sleep 0.3
xdotool key Down Down
shot warm-renamed
kill -0 "$RESIDENT_PID" || fail "the resident instance ended"
xdotool key Escape
wait_for_exit 5
# The caption is not readable from X, so the next request must come warm with the new list:
# a resident instance that had reloaded serves it, and its menu holds "Renamed".
settings "Renamed again"
sleep 0.5
start_client
wait_for_menu >/dev/null
xdotool key Down Down Return
wait_for_exit 10
wait_for_record "$WORK/tools/rec.log"
[ -s "$WORK/tools/rec.log" ] || fail "the tool did not run after a settings change"
rm "$WORK/tools/rec.log"

# Busy: a second request while a menu is open goes cold (a second menu, of its own process).
start_client
first=$KESTRIX_PID
wait_for_menu >/dev/null
(cd "$WORK" && "$CLIENT" "${host[@]}") >"$WORK/second.out" 2>&1 &
second=$!
for _ in $(seq 100); do
    [ "$(kestrix_windows | awk '$4 > 100' | wc -l)" -ge 2 ] && break
    sleep 0.05
done
[ "$(kestrix_windows | awk '$4 > 100' | wc -l)" -ge 2 ] || fail "no cold menu beside the open one"
kill "$second" 2>/dev/null || true
wait "$second" 2>/dev/null || true
kill "$first" 2>/dev/null || true # a client that dies closes its menu
wait "$first" 2>/dev/null || true
KESTRIX_PID=
for _ in $(seq 100); do
    [ "$(kestrix_windows | awk '$4 > 100' | wc -l)" = 0 ] && break
    sleep 0.05
done
[ "$(kestrix_windows | awk '$4 > 100' | wc -l)" = 0 ] || fail "a dead client's menu stayed open"

# Another display: cold (a cold kestrix for a display that is not there says so and ends).
(cd "$WORK" && DISPLAY=:99 "$CLIENT" "${host[@]}") >"$WORK/other.out" 2>&1 && fail "display :99?"
grep -q "cannot connect\|could not connect" "$WORK/other.out" ||
    fail "another display was not sent cold: $(cat "$WORK/other.out")"

# A stopped resident instance (suspended in its terminal): the client waits only briefly,
# then goes cold; woken, the instance opens no menu for the client that gave up.
kill -STOP "$RESIDENT_PID"
start_client
choose_tool
[ "$(grep -c '^cwd ' "$WORK/tools/rec.log")" = 1 ] || fail "no single cold run beside a stopped instance"
rm "$WORK/tools/rec.log"
kill -CONT "$RESIDENT_PID"
start_client # the next request comes warm: one menu, no stale one beside it
wait_for_menu >/dev/null
[ "$(kestrix_windows | awk '$4 > 100' | wc -l)" = 1 ] || fail "a menu opened for a client that gave up"
xdotool key Down Down Return
wait_for_exit 10
wait_for_record "$WORK/tools/rec.log"
rm "$WORK/tools/rec.log"

# Connections that never finish their request, one of them sending a byte every 0.4 s:
# the next client's menu opens, and its tool runs, while they are still at it.
python3 - "$XDG_RUNTIME_DIR/kestrix/resident-${DISPLAY//:/_}.sock" <<'PY' &
import socket, sys, time
silent = []
for _ in range(20):
    s = socket.socket(socket.AF_UNIX); s.connect(sys.argv[1]); silent.append(s)
t = socket.socket(socket.AF_UNIX); t.connect(sys.argv[1])
for byte in b"\x64\0\0\0" + b"x" * 60:
    t.send(bytes([byte])); time.sleep(0.4)
PY
trickler=$!
start_client
choose_tool
kill -0 "$trickler" 2>/dev/null || fail "the menu waited for the trickling connection"
kill "$trickler" 2>/dev/null || true
wait "$trickler" 2>/dev/null || true
rm "$WORK/tools/rec.log"

# The resident instance killed while its menu is open: the client goes cold.
start_client
wait_for_menu >/dev/null
kill -9 "$RESIDENT_PID"
wait "$RESIDENT_PID" 2>/dev/null || true
RESIDENT_PID=
choose_tool
[ -s "$WORK/tools/rec.log" ] || fail "no cold run after the resident instance died"
echo PASS
