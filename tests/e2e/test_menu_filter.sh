# Typing into a menu of 1000 tools narrows it; Return starts the match. A tool whose name
# carries a mnemonic is found by its shown name, and its letter typed first starts it.
source "$(dirname "$0")/lib.sh"
start_xvfb
install_tool rec
{
    printf '[Tools]\r\nCount=1001\r\n'
    for ((i = 0; i < 1000; i++)); do
        printf 'ToolName_%d=Tool %04d\r\nToolPath_%d=%s\r\nToolArguments_%d=%d\r\n' \
            "$i" "$i" "$i" "$WORK/tools/rec" "$i" "$i"
    done
    printf 'ToolName_1000=&Zap board\r\nToolPath_1000=%s\r\nToolArguments_1000=zap\r\n' \
        "$WORK/tools/rec"
    printf '[Options]\r\nDisplayHighlighter=0\r\n'
} >"$APP/Kestrix.ini"

# run_with KEYS...: pops the menu up, types, and prints the argument the tool received.
run_with() {
    rm -f "$WORK/tools/rec.log"
    xdotool mousemove 600 500
    start_kestrix
    wait_for_menu >/dev/null
    "$@"
    wait_for_exit 5
    for _ in $(seq 60); do
        grep -q '^end' "$WORK/tools/rec.log" 2>/dev/null && break
        sleep 0.05
    done
    field "$WORK/tools/rec.log" arg | tail -n1
}

typed() {
    xdotool type --delay 20 "$1"
    shot menu-filter
    xdotool key Return
}
[ "$(run_with typed 'ool 077')" = 770 ] || fail "'ool 077' did not start the first match, tool 770"
narrowed() {
    xdotool type --delay 20 "tool 07"
    xdotool key BackSpace BackSpace
    xdotool type --delay 20 "0999"
    xdotool key Return
}
[ "$(run_with narrowed)" = 999 ] || fail "Backspace did not widen the filter"
[ "$(run_with typed 'p bo')" = zap ] || fail "the mnemonic tool is not found by its shown name"
escaped() {
    xdotool type --delay 20 "tool 0500"
    xdotool key Escape   # clears the filter, the menu stays open
    xdotool key Up Return # the plain menu again: Up wraps round to the last entry
}
[ "$(run_with escaped)" = zap ] || fail "Escape did not bring the whole menu back"
mnemonic() { xdotool key z; }
[ "$(run_with mnemonic)" = zap ] || fail "its mnemonic letter did not start the tool"

# With a filter typed, a click on the panel's top line or on its edges starts nothing (the
# menu's hidden entries lie below them); a click on the match starts it.
rm -f "$WORK/tools/rec.log"
xdotool mousemove 600 500
start_kestrix
read -r _ mx my mw mh _ <<<"$(wait_for_menu)"
xdotool type --delay 20 "ool 0999"
sleep 0.3
for at in "$((mx + mw / 2)) $((my + 6))" "$((mx + 1)) $((my + mh / 2))" \
    "$((mx + mw - 2)) $((my + mh / 2))" "$((mx + mw / 2)) $((my + mh - 2))"; do
    xdotool mousemove $at click 1
    sleep 0.2
    kill -0 "$KESTRIX_PID" 2>/dev/null || fail "a click on the filter panel at $at ended the menu"
    [ ! -e "$WORK/tools/rec.log" ] || fail "a click on the filter panel at $at started a tool"
done
shot menu-filter-clicks
# The match is the panel's first row, right below the top line.
xdotool mousemove $((mx + 40)) $((my + 34)) click 1
wait_for_exit 5
for _ in $(seq 60); do
    grep -q '^end' "$WORK/tools/rec.log" 2>/dev/null && break
    sleep 0.05
done
[ "$(field "$WORK/tools/rec.log" arg | tail -n1)" = 999 ] || fail "a click on the match did not start it"

# A second Escape closes the menu, and nothing starts.
rm -f "$WORK/tools/rec.log"
start_kestrix
wait_for_menu >/dev/null
xdotool type --delay 20 "tool"
xdotool key Escape Escape
wait_for_exit 5
[ ! -e "$WORK/tools/rec.log" ] || fail "a tool started after Escape Escape"
echo "ok"
