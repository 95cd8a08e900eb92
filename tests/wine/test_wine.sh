# Kestrix started by a Windows IDE under Wine (run by `make test-wine`, not by `make test`):
# a small Windows program stands in for the IDE. It reads [Tools] from the tools.ini in its
# folder and starts a slot with Windows-path values in the host macros. Kestrix imports the
# IDE's own tool (a Windows program) and installs itself into that tools.ini through the
# configuration window; then the IDE starts it twice: a Unix tool chosen in the menu gets the
# Unix path of the file, the imported Windows tool gets the Windows path.
#   tests/wine/test_wine.sh KESTRIX_BINARY RECORDER_BINARY
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../e2e/lib.sh"
for program in wine wineboot wineserver x86_64-w64-mingw32-gcc; do
    command -v "$program" >/dev/null || fail "$program is missing (make test-wine installs it)"
done
export WINEPREFIX=$WORK/prefix
export WINEDLLOVERRIDES="mscoree,mshtml=" # no Mono or Gecko installer prompts
stop_wine() { wineserver -k 2>/dev/null || true; }
trap 'stop_wine; cleanup' EXIT
start_xvfb
wineboot -i >"$WORK/wineboot.log" 2>&1 || fail "wineboot: $(tail -n 5 "$WORK/wineboot.log")"
wineserver -w

IDE=$WINEPREFIX/drive_c/IDE
mkdir -p "$IDE" "$WINEPREFIX/drive_c/Work"
x86_64-w64-mingw32-gcc -O2 -o "$IDE/host.exe" "$here/host.c" || fail "host.exe"
x86_64-w64-mingw32-gcc -O2 -o "$IDE/argdump.exe" "$here/argdump.c" || fail "argdump.exe"
echo ':00000001FF' >"$WINEPREFIX/drive_c/Work/Blink.HEX" # the IDE will say C:\work\blink.hex
{
    printf '%s\r\n' '[Tools]' 'Count=10' \
        'File0=C:\IDE\argdump.exe' 'Parameters0="%HEX_FILE_NAME" %CHIP_NAME' 'ShortCut0=0' \
        'Name0=Flash'
    for slot in $(seq 1 9); do # the IDE keeps every slot, empty ones too
        printf '%s\r\n' "File$slot=" "Parameters$slot=" "ShortCut$slot=0" "Name$slot="
    done
} >"$IDE/tools.ini"
install_tool rec
printf '%s\r\n' '[Tools]' 'Count=1' 'ToolName_0=Unix tool' "ToolPath_0=$WORK/tools/rec" \
    'ToolArguments_0="%HEX_FILE_NAME" "%PROJECT_FILE_NAME" %CHIP_NAME' \
    '[Options]' 'DisplayHighlighter=0' >"$APP/Kestrix.ini"

# Kestrix's configuration window, started as a user would, not under Wine.
open_configuration
click_at "$CONFIG" $((728 + DX + 97)) $((207 + DY + 12)) # Add Tools From zarvo Compiler...
choose_file "$IDE/tools.ini"
sleep 0.5
click_at "$CONFIG" $((728 + DX + 97)) $((266 + DY + 12)) # Self Add To zarvo Compiler...
answer_message # "This will install ..." Yes
choose_file "$IDE/tools.ini"
answer_message # the backup
answer_message # installed as tool number 2
python3 "$here/../e2e/close_window.py" "$CONFIG_ID"
wait_for_exit 5
grep -qx "File1=$KESTRIX" <(tr -d '\r' <"$IDE/tools.ini") ||
    fail "Kestrix is not in slot 1: $(cat "$IDE/tools.ini")"
grep -qx 'ToolPath_1=C:\\IDE\\argdump.exe' <(tr -d '\r' <"$APP/Kestrix.ini") ||
    fail "the IDE's tool was not imported: $(cat "$APP/Kestrix.ini")"

# run_from_ide KEYS...: the IDE starts its slot 1 (Kestrix) under Wine; the keys choose.
run_from_ide() {
    xdotool mousemove 400 300
    (cd "$IDE" && exec wine host.exe 1 >"$WORK/host.out" 2>&1) &
    local host=$!
    wait_for_menu >/dev/null
    xdotool key "$@"
    for _ in $(seq 200); do
        kill -0 "$host" 2>/dev/null || break
        sleep 0.05
    done
    kill -0 "$host" 2>/dev/null && fail "the IDE stand-in did not end: $(cat "$WORK/host.out")"
    wait "$host" || fail "the IDE could not start Kestrix: $(cat "$WORK/host.out")"
}

run_from_ide Down Down Return # the Unix tool
for _ in $(seq 100); do
    grep -q '^end' "$WORK/tools/rec.log" 2>/dev/null && break
    sleep 0.05
done
args=$(field "$WORK/tools/rec.log" arg)
expected=$(printf '%s\n' "$WINEPREFIX/drive_c/Work/Blink.HEX" \
    "$WINEPREFIX/drive_c/Work/blink.prj" PIC16F877A) # the folder matched, the file kept
[ "$args" = "$expected" ] || fail "the Unix tool got: $args"
grep -q '^env WINEDEBUG=' "$WORK/tools/rec.log" && fail "WINEDEBUG reached the Unix tool"
[ "$(field "$WORK/tools/rec.log" cwd)" = "$WORK/tools" ] || fail "the Unix tool's folder"

run_from_ide Down Down Down Return # the imported Windows tool
for _ in $(seq 200); do
    grep -q '^end' "$IDE/argdump.log" 2>/dev/null && break
    sleep 0.05
done
args=$(tr -d '\r' <"$IDE/argdump.log" | sed -n 's/^arg //p')
[ "$args" = "$(printf '%s\n' 'C:\work\blink.hex' PIC16F877A)" ] ||
    fail "the Windows tool got: $args"
echo "ok"
