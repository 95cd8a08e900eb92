# The pop-up run without the highlighter: the menu opens at the pointer, a missing tool's
# entry is disabled, Escape ends the program, and the settings file is left untouched.
source "$(dirname "$0")/lib.sh"
start_xvfb
install_tool exists
printf '%s\r\n' '[Tools]' 'Count=4' \
    "ToolName_0=Exists" "ToolPath_0=$WORK/tools/exists" \
    'ToolName_1=-' \
    "ToolName_2=Missing" "ToolPath_2=$WORK/tools/missing" \
    "ToolName_3=Also missing" "ToolPath_3=$WORK/tools/missing-too" \
    '[Options]' 'DisplayHighlighter=0' >"$APP/Kestrix.ini"
cp "$APP/Kestrix.ini" "$WORK/Kestrix.ini.before"

# First run: look at the menu, then dismiss it.
xdotool mousemove 400 300
start_kestrix
read -r _ x y w h _ <<<"$(wait_for_menu)"
[ "$x $y" = "400 300" ] || fail "menu at $x,$y instead of 400,300"
[ "$(pointer)" = "X=406 Y=306 " ] || fail "pointer at $(pointer)"
xdotool key Escape
wait_for_exit 3
cmp -s "$APP/Kestrix.ini" "$WORK/Kestrix.ini.before" || fail "settings file changed"
[ ! -e "$WORK/tools/exists.log" ] || fail "a tool ran though none was chosen"

# Second run: Up from the top wraps to the last entry that can be chosen. The two missing
# tools are disabled and skipped, so it is "Exists".
xdotool mousemove 200 150
start_kestrix
read -r _ x y _ <<<"$(wait_for_menu)"
[ "$x $y" = "200 150" ] || fail "menu at $x,$y instead of 200,150"
xdotool key Up Return
wait_for_exit 3
wait_for_record "$WORK/tools/exists.log"
[ -s "$WORK/tools/exists.log" ] || fail "the last enabled entry was not Exists"
cmp -s "$APP/Kestrix.ini" "$WORK/Kestrix.ini.before" || fail "settings file changed"
echo "ok"
