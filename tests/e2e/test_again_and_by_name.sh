# Without a menu: `kestrix --again VALUES` starts the tool chosen last with this run's values,
# `kestrix --tool NAME VALUES` the tool of that name (case and '&' ignored), cold and through
# kestrix-client with a resident instance; a name that names no tool starts nothing and says
# which names are nearest.
source "$(dirname "$0")/lib.sh"
start_xvfb
install_tool build
install_tool flash
printf '%s\r\n' '[Tools]' 'Count=2' 'ToolName_0=&Build' "ToolPath_0=$WORK/tools/build" \
    'ToolArguments_0="%HEX_FILE_NAME" %ROW' 'ToolHandle_0=1' 'ToolName_1=Flash' \
    "ToolPath_1=$WORK/tools/flash" 'ToolArguments_1="%HEX_FILE_NAME" %ROW' 'ToolHandle_1=2' \
    '[Options]' 'DisplayHighlighter=0' >"$APP/Kestrix.ini"
values() { echo "$WORK/$1.hex" u p a l PIC 2000 "$2" 5 w Dummy; }

# ran TOOL HEX ROW: the tool ran once, with these values; its record is then removed.
ran() {
    wait_for_record "$WORK/tools/$1.log"
    local got
    got=$(field "$WORK/tools/$1.log" arg | tr '\n' ' ')
    [ "$got" = "$WORK/$2.hex $3 " ] || fail "$1 got: $got (wanted $2.hex $3)"
    rm -f "$WORK/tools/$1.log"
}
# no_menu: the run ended by itself, having shown no menu.
no_menu() {
    wait_for_exit 10
    grep -q 'menu' "$WORK/kestrix.out" && fail "$(cat "$WORK/kestrix.out")"
    return 0
}

# Chosen once from the menu: Flash, the second tool.
xdotool mousemove 300 200
start_kestrix $(values a 12)
wait_for_menu >/dev/null
xdotool key Down Down Down Return
wait_for_exit 10
ran flash a 12

# Again, with this run's values, and no menu.
start_kestrix --again $(values b 40)
no_menu
ran flash b 40
# By name: case and '&' ignored; from now on it is the last choice.
start_kestrix --tool build $(values c 41)
no_menu
ran build c 41
start_kestrix --again $(values d 42)
no_menu
ran build d 42
# A name that names no tool: nothing starts, and the nearest names are said.
start_kestrix --tool Flsh $(values e 43)
no_menu
grep -q 'No tool is named .Flsh.: nothing was started. The nearest: .Flash.' \
    "$WORK/kestrix.out" || fail "not said: $(cat "$WORK/kestrix.out")"
[ ! -e "$WORK/tools/flash.log" ] && [ ! -e "$WORK/tools/build.log" ] ||
    fail "a tool started for a name that names none"

# Warm: the resident instance picks, kestrix-client starts the tool, no menu shows. With
# kestrix itself out of reach, a client that went cold could start nothing.
start_resident
mv "$APP/kestrix" "$APP/kestrix.away"
host=(--again $(values f 50))
start_client
wait_for_exit 10
ran build f 50
host=(--tool FLASH $(values g 51))
start_client
wait_for_exit 10
ran flash g 51
host=(--again $(values h 52))
start_client
wait_for_exit 10
ran flash h 52
[ -z "$(kestrix_windows)" ] || fail "a window showed: $(kestrix_windows)"
mv "$APP/kestrix.away" "$APP/kestrix"
echo "PASS"
