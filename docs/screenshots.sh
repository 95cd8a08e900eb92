# Pictures of the real program for the README: runs Kestrix on a private Xvfb with a small
# list of tools and writes docs/images/ (the pop-up at the pointer, the configuration window,
# the edit dialog, the debug window). Run it through `make screenshots`.
#   docs/screenshots.sh KESTRIX_BINARY RECORDER_BINARY OUTPUT_FOLDER
out=$(realpath -m "$3")
source "$(dirname "$0")/../tests/e2e/lib.sh"
mkdir -p "$out"
start_xvfb
# Stand-in tools at short paths that read well in the pictures.
demo=/tmp/kestrix-demo
rm -rf "$demo"
mkdir -p "$demo"
trap 'rm -rf "$demo"; cleanup' EXIT
for t in pk2cmd serial-monitor xdg-terminal; do cp "$RECORDER_BUILT" "$demo/$t"; done
tool() { # NUMBER NAME PROGRAM ARGUMENTS [BEFORE]
    printf 'ToolName_%d=%s\r\nToolPath_%d=%s\r\nToolArguments_%d=%s\r\n' \
        "$1" "$2" "$1" "$3" "$1" "$4"
    printf 'RunAfterToolEnabled_%d=0\r\n' "$1"
    [ -n "${5:-}" ] && printf 'RunBeforeTool_%d=%s\r\nRunBeforeToolEnabled_%d=1\r\n' "$1" "$5" "$1"
    [ -z "${5:-}" ] && printf 'RunBeforeToolEnabled_%d=0\r\n' "$1"
    printf 'ToolHandle_%d=%d\r\n' "$1" $(($1 + 1))
}
{
    printf '[Tools]\r\nCount=7\r\n'
    tool 0 "&Flash with PICkit" "$demo/pk2cmd" '-P%CHIP_NAME -F"%HEX_FILE_NAME" -M' /usr/bin/size
    tool 1 "Disassemble" /usr/bin/objdump '-d "%HEX_FILE_NAME"'
    tool 2 "Size report" /usr/bin/size '"%HEX_FILE_NAME"'
    printf 'ToolName_3=-\r\nToolHandle_3=4\r\n'
    tool 4 "Serial monitor" "$demo/serial-monitor" '--baud 115200 --chip %CHIP_NAME'
    tool 5 "Open project folder" "$demo/xdg-terminal" '"%PROJECT_FILE_NAME"'
    tool 6 "Look up word at cursor" "$demo/xdg-terminal" '"%WORD_AT_CURSOR"'
    printf '[Window]\r\nWidth=947\r\nHeight=420\r\nLeft=20\r\nTop=20\r\n'
    printf '[Options]\r\nDisplayHighlighter=0\r\n'
} >"$APP/Kestrix.ini"
host=(/work/blink/blink.hex /work/blink/blink.c /work/blink/blink.prj "" ""
    PIC16F877A 20000000 12 5 " delay_ms" Dummy)

# window_shot ID NAME: one window as it is on the screen.
window_shot() { sleep 0.4; import -window "$1" "$out/$2.png"; }

# The pop-up at the pointer (Xvfb draws no pointer, so a small margin shows where it was).
xdotool mousemove 200 120
start_kestrix "${host[@]}"
read -r _ x y w h _ <<<"$(wait_for_menu)"
xdotool key Down Down
sleep 0.4
import -window root -crop $((w + 40))x$((h + 40))+$((x - 20))+$((y - 20)) "$out/popup-menu.png"
xdotool key Escape
wait_for_exit 5

# Configure Kestrix, with the first tool selected.
xdotool mousemove 300 200
start_kestrix "${host[@]}"
wait_for_menu >/dev/null
xdotool key Down Return
config=$(wait_for_window '$4 >= 947 && /Kestrix$/')
read -r config_id _ _ _ config_h _ <<<"$config"
click_at "$config" $((931 - 475 + 60)) $((config_h - 92 + 12)) # Rebuild Icon Cache
click_at "$config" 150 $((8 + 22 + 9))
window_shot "$config_id" configuration-window
click_at "$config" $((231 + 48)) $((config_h - 92 + 12)) # Edit Tool...
edit=$(wait_for_window '/Kestrix - Edit Tool/')
window_shot "$(cut -d' ' -f1 <<<"$edit")" edit-tool-dialog
xdotool key Escape
python3 "$(dirname "$0")/../tests/e2e/close_window.py" "$(cut -d' ' -f1 <<<"$edit")"
sleep 0.3
click_at "$config" $((931 - 346 + 64)) $((config_h - 33 + 12)) # Display debug info...
debug=$(wait_for_window '/Kestrix - Debug Info/')
window_shot "$(cut -d' ' -f1 <<<"$debug")" debug-window
python3 "$(dirname "$0")/../tests/e2e/close_window.py" "$config_id"
wait_for_exit 5
ls "$out"
