# The configuration window as a user works it: add a tool through the dialog (its path typed,
# a macro inserted from the drop-down), move it up, duplicate it, remove the copy, close the
# window; then the IDE starts Kestrix and the new tool runs with the macro replaced.
# With KESTRIX_SHOTS set to a folder, pictures of the windows are written there.
source "$(dirname "$0")/lib.sh"
start_xvfb
install_tool first
install_tool recorded
printf '%s\r\n' '[Tools]' 'Count=1' "ToolName_0=First" "ToolPath_0=$WORK/tools/first" \
    '[Options]' 'DisplayHighlighter=0' >"$APP/Kestrix.ini"


open_configuration

click_at "$CONFIG" $((128 + 48)) $((207 + DY + 12)) # Add Tool...
dialog=$(wait_for_window '/Kestrix - Add Tool/')
wait_for_focus "$dialog"
xdotool type --delay 5 "Recorded"
xdotool key Tab
xdotool type --delay 5 "$WORK/tools/recorded"
click_at "$dialog" $((636 + 72)) $((128 + 11)) # the macro drop-down
# Its list is a small window of its own; keys sent before it shows would go to the dialog.
list='/ Kestrix$/ && $4 < 300 && $5 > 100'
wait_for_window "$list" >/dev/null
xdotool key Home Return # its first macro, %HEX_FILE_NAME
wait_for_no_window "$list"
click_at "$dialog" $((599 + 13)) $((128 + 10)) # "<"
shot add-edit-dialog-add
click_at "$dialog" $((273 + 37)) $((415 + 12)) # OK
for _ in $(seq 40); do
    kestrix_windows | grep -q 'Kestrix - Add Tool' || break
    sleep 0.05
done
kestrix_windows | grep -q 'Kestrix - Add Tool' && fail "the dialog is still open"

# Row 1 is the new tool: select it and move it up.
click_at "$CONFIG" 150 $((8 + 22 + 18 + 9))
click_at "$CONFIG" $((334 + 21)) $((266 + DY + 12)) # Move Up
click_at "$CONFIG" $((231 + 48)) $((266 + DY + 12)) # Duplicate Tool: the copy is row 2
shot configuration-window
# Edit opens with the selected tool; look at it, then cancel.
xdotool key Up
click_at "$CONFIG" $((231 + 48)) $((207 + DY + 12)) # Edit Tool...
edit=$(wait_for_window '/Kestrix - Edit Tool/')
shot add-edit-dialog-edit
click_at "$edit" $((368 + 37)) $((415 + 12)) # Cancel
sleep 0.3
click_at "$CONFIG" 150 $((8 + 22 + 36 + 9))         # the copy, row 2
click_at "$CONFIG" $((334 + 48)) $((207 + DY + 12)) # Remove Tool...
question=$(wait_for_window '/^[0-9]+ [0-9-]+ [0-9-]+ [0-9]+ [0-9]+ Kestrix$/ && $4 < 900')
wait_for_focus "$question"
xdotool key Return # Yes
sleep 0.3
python3 "$(dirname "$0")/close_window.py" "$CONFIG_ID"
wait_for_exit 5

ini=$(tr -d '\r' <"$APP/Kestrix.ini")
grep -qx 'Count=2' <<<"$ini" || fail "expected two tools: $ini"
grep -qx 'ToolName_0=Recorded' <<<"$ini" || fail "the new tool is not first: $ini"
grep -qx 'ToolName_1=First' <<<"$ini" || fail "First is not second: $ini"
grep -qx "ToolPath_0=$WORK/tools/recorded" <<<"$ini" || fail "path: $ini"
grep -qx 'ToolArguments_0="%HEX_FILE_NAME"' <<<"$ini" || fail "arguments: $ini"

# The IDE starts Kestrix with the macro values; the user picks the new tool.
xdotool mousemove 500 400
start_kestrix "/work/blink.hex" unit.c project.prj
wait_for_menu >/dev/null
xdotool key Down Down Return
wait_for_exit 5
for _ in $(seq 40); do
    [ -s "$WORK/tools/recorded.log" ] && grep -q '^end' "$WORK/tools/recorded.log" && break
    sleep 0.05
done
[ "$(field "$WORK/tools/recorded.log" arg)" = "/work/blink.hex" ] ||
    fail "arguments: $(field "$WORK/tools/recorded.log" arg)"
echo "ok"
