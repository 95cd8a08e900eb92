# A run as a host starts it: eleven arguments, the highlighter on. The frame marks the
# pointer, the menu opens at its corner, and the chosen tool's chain runs with the macro
# values in place: the run-before tool (time-out -1) is waited for before the main tool.
source "$(dirname "$0")/lib.sh"
start_xvfb
install_tool before 300
install_tool "main tool"
printf '%s\r\n' '[Tools]' 'Count=2' \
    "ToolName_0=Chain" "ToolPath_0=$WORK/tools/main tool" \
    'ToolArguments_0="%HEX_FILE_NAME" %ROW:%COLUMN "%WORD_AT_CURSOR" %CLOCK $(touch x) "%CHIP_NAME"' \
    "RunBeforeTool_0=$WORK/tools/before" 'RunBeforeToolArguments_0="%PROJECT_FILE_NAME"' \
    'RunBeforeToolEnabled_0=1' 'BeforeToolExecutionTimeout_0=-1' 'RunAfterToolEnabled_0=0' \
    "ToolName_1=Missing" "ToolPath_1=$WORK/tools/missing" >"$APP/Kestrix.ini"

xdotool mousemove 300 250
start_kestrix "C:\\work\\my project\\out.hex" "unit.c" "my project.prj" "out.asm" "out.lst" \
    "" "8000000" "12" "7" " word" "Dummy"
read -r _ x y _ <<<"$(wait_for_menu)"
[ "$x $y" = "300 250" ] || fail "menu at $x,$y instead of 300,250"
[ "$(pointer)" = "X=306 Y=256 " ] || fail "pointer at $(pointer)"
read -r _ fx fy fw fh _ <<<"$(wait_for_window '/Kestrix Highlight Menu/')"
[ "$fx $fy $fw $fh" = "300 250 40 20" ] || fail "frame at $fx,$fy ${fw}x$fh"

chosen=$(date +%s%6N)
xdotool key Up Return
wait_for_exit 5
ended=$(date +%s%6N)

before=$WORK/tools/before.log
main="$WORK/tools/main tool.log"
wait_for_record "$main"
[ -s "$before" ] || fail "run-before tool did not run"
[ -s "$main" ] || fail "main tool did not run"
[ "$(field "$before" arg)" = "my project.prj" ] || fail "before args: $(field "$before" arg)"
[ "$(field "$before" cwd)" = "$WORK/tools" ] || fail "before cwd: $(field "$before" cwd)"
expected=$(printf '%s\n' 'C:\work\my project\out.hex' '12:7' ' word' '8000000' '$(touch' 'x)' '')
[ "$(field "$main" arg)" = "$expected" ] || fail "main args: $(field "$main" arg | cat -A)"
[ "$(field "$main" cwd)" = "$WORK/tools" ] || fail "main cwd"
[ ! -e "$WORK/tools/x" ] && [ ! -e "$APP/x" ] || fail "shell syntax was run"
before_end=$(field "$before" end)
main_start=$(field "$main" start)
[ "$main_start" -ge "$before_end" ] || fail "main tool started before the run-before tool ended"
[ "$before_end" -ge $((chosen + 250000)) ] || fail "run-before tool did not sleep"
[ "$ended" -ge "$before_end" ] || fail "kestrix ended before the chain"
echo "ok"
