# A menu of 1000 tools, far taller than the screen, stays one scrolling column that opens at
# the pointer; its last entry is reached by keys (Up wraps round to it) and by scrolling.
source "$(dirname "$0")/lib.sh"
start_xvfb
install_tool rec
{
    printf '[Tools]\r\nCount=1000\r\n'
    for ((i = 0; i < 1000; i++)); do
        printf 'ToolName_%d=Tool %d\r\nToolPath_%d=%s\r\nToolArguments_%d=%d\r\n' \
            "$i" "$i" "$i" "$WORK/tools/rec" "$i" "$i"
    done
    printf '[Options]\r\nDisplayHighlighter=0\r\n'
} >"$APP/Kestrix.ini"

last_argument() {
    for _ in $(seq 60); do
        grep -q '^end' "$WORK/tools/rec.log" 2>/dev/null && break
        sleep 0.05
    done
    field "$WORK/tools/rec.log" arg | tail -n1
}

xdotool mousemove 600 500
start_kestrix
read -r _ x y w h _ <<<"$(wait_for_menu)"
[ "$x" = 600 ] || fail "the menu opens at x=$x, not at the pointer's 600"
[ "$w" -lt 600 ] || fail "the menu is $w pixels wide: more than one column"
[ $((y + h)) -le 1024 ] || fail "the menu runs off the screen: y=$y height=$h"
shot long-menu
xdotool key Up Return
wait_for_exit 5
[ "$(last_argument)" = 999 ] || fail "Up then Return started tool $(last_argument), not 999"

# By the mouse: scroll to the end with the wheel, then click the entry at the bottom.
rm -f "$WORK/tools/rec.log"
xdotool mousemove 600 500
start_kestrix
read -r _ x y w h _ <<<"$(wait_for_menu)"
xdotool mousemove $((x + 40)) $((y + h / 2))
for _ in $(seq 120); do
    xdotool click --repeat 10 --delay 1 5
done
sleep 0.3
xdotool mousemove $((x + 40)) $((y + h - 12)) sleep 0.3 click 1
wait_for_exit 5
[ "$(last_argument)" = 999 ] || fail "the bottom entry after scrolling is tool $(last_argument)"
echo "ok"
