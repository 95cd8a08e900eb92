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
# A build that fails, for the output window.
cat >"$demo/make-firmware" <<'SCRIPT'
#!/bin/sh
echo "avr-gcc -mmcu=atmega328p -Os -c src/main.c -o build/main.o"
echo "src/main.c: In function 'main':" >&2
printf 'src/main.c:12:5: \033[1;31merror:\033[0m '"'"'PORTQ'"'"' undeclared (first use in this function)\n' >&2
printf 'src/main.c:18:9: \033[1;35mwarning:\033[0m unused variable '"'"'count'"'"'\n' >&2
echo "make: *** [Makefile:14: build/main.o] Error 1" >&2
exit 2
SCRIPT
chmod 755 "$demo/make-firmware"
mkdir -p "$demo/src"
echo 'int main(void) { return 0; }' >"$demo/src/main.c" # its places link to a file that is there
# Where the tools' icons come from: a Windows program's own icon, desktop entries with theme
# icons, an icon file as the alternative icon, and this system's MIME icons for the rest.
cp "$(dirname "$0")/../tests/fixtures/icons/tool.exe" "$demo/flash.exe"
share="$demo/share"
mkdir -p "$share/applications" "$share/icons/hicolor/scalable/apps"
cat >"$share/icons/hicolor/index.theme" <<'THEME'
[Icon Theme]
Name=Hicolor
Directories=scalable/apps

[scalable/apps]
Size=48
MinSize=8
MaxSize=512
Type=Scalable
THEME
svg() { # NAME BODY
    printf '<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32">%s</svg>\n' "$2" \
        >"$share/icons/hicolor/scalable/apps/$1.svg"
}
svg demo-programmer '<rect x="9" y="2" width="14" height="28" rx="3" fill="#2e7d32"/>
<rect x="12" y="6" width="8" height="6" fill="#c8e6c9"/><circle cx="16" cy="22" r="3" fill="#ffeb3b"/>'
svg demo-serial '<rect x="2" y="6" width="28" height="20" rx="3" fill="#37474f"/>
<path d="M6 20 l5-8 l5 8 l5-8 l5 8" stroke="#4fc3f7" stroke-width="2.5" fill="none"/>'
svg demo-terminal '<rect x="2" y="4" width="28" height="24" rx="2" fill="#212121"/>
<path d="M7 11 l5 5 l-5 5" stroke="#8bc34a" stroke-width="2.5" fill="none"/>
<rect x="14" y="20" width="9" height="2.5" fill="#8bc34a"/>'
entry() { # FILE PROGRAM ICON
    printf '[Desktop Entry]\nType=Application\nName=%s\nExec=%s %%F\nIcon=%s\n' "$1" "$2" "$3" \
        >"$share/applications/$1.desktop"
}
entry pk2cmd "$demo/pk2cmd" demo-programmer
entry serial-monitor "$demo/serial-monitor" demo-serial
entry xdg-terminal "$demo/xdg-terminal" demo-terminal
printf '<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32">
<rect x="3" y="18" width="7" height="12" fill="#1e88e5"/><rect x="12" y="10" width="7" height="20"
fill="#fb8c00"/><rect x="21" y="3" width="7" height="27" fill="#e53935"/></svg>\n' >"$demo/size.svg"
export XDG_DATA_DIRS="$share:/usr/share"
tool() { # NUMBER NAME PROGRAM ARGUMENTS [BEFORE] [ALTERNATIVE_ICON]
    printf 'ToolName_%d=%s\r\nToolPath_%d=%s\r\nToolArguments_%d=%s\r\n' \
        "$1" "$2" "$1" "$3" "$1" "$4"
    printf 'RunAfterToolEnabled_%d=0\r\n' "$1"
    printf 'AlternativeToolIcon_%d=%s\r\nAlternativeToolIconEnabled_%d=%d\r\n' \
        "$1" "${6:-}" "$1" "$([ -n "${6:-}" ] && echo 1 || echo 0)"
    [ -n "${5:-}" ] && printf 'RunBeforeTool_%d=%s\r\nRunBeforeToolEnabled_%d=1\r\n' "$1" "$5" "$1"
    [ -z "${5:-}" ] && printf 'RunBeforeToolEnabled_%d=0\r\n' "$1"
    printf 'ToolHandle_%d=%d\r\n' "$1" $(($1 + 1))
}
{
    printf '[Tools]\r\nCount=9\r\n'
    tool 0 "&Flash with PICkit" "$demo/pk2cmd" '-P%CHIP_NAME -F"%HEX_FILE_NAME" -M' /usr/bin/size
    tool 1 "Flash (Windows tool)" "$demo/flash.exe" '"%HEX_FILE_NAME"'
    tool 2 "Disassemble" /usr/bin/objdump '-d "%HEX_FILE_NAME"'
    tool 3 "Size report" /usr/bin/size '"%HEX_FILE_NAME"' "" "$demo/size.svg"
    printf 'ToolName_4=-\r\nToolHandle_4=5\r\n'
    tool 5 "Serial monitor" "$demo/serial-monitor" '--baud 115200 --chip %CHIP_NAME'
    tool 6 "Open project folder" "$demo/xdg-terminal" '"%PROJECT_FILE_NAME"'
    tool 7 "Look up word at cursor" "$demo/xdg-terminal" '"%WORD_AT_CURSOR"'
    tool 8 "Build firmware" "$demo/make-firmware" '"%PROJECT_FILE_NAME"'
    printf 'ToolOutput_8=window\r\n'
    printf '[Window]\r\nWidth=947\r\nHeight=420\r\nLeft=20\r\nTop=20\r\n'
    printf '[Options]\r\nDisplayHighlighter=0\r\n'
    # F8 below opens the file with a stand-in, not the desktop's editor.
    printf 'OpenAtLineCommand=%s "%%FILE" %%LINE\r\n' "$demo/pk2cmd"
} >"$APP/Kestrix.ini"
host=(/work/blink/blink.hex /work/blink/blink.c /work/blink/blink.prj "" ""
    PIC16F877A 20000000 12 5 " delay_ms" Dummy)

# window_shot ID NAME: one window as it is on the screen.
window_shot() { sleep 0.4; import -window "$1" "$out/$2.png"; }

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

# The pop-up at the pointer, with the icons the configuration window cached (Xvfb draws no
# pointer, so a small margin shows where it was).
xdotool mousemove 200 120
start_kestrix "${host[@]}"
read -r _ x y w h _ <<<"$(wait_for_menu)"
xdotool key Down Down
sleep 0.4
import -window root -crop $((w + 40))x$((h + 40))+$((x - 20))+$((y - 20)) "$out/popup-menu.png"
xdotool key Escape
wait_for_exit 5

# The last tool's failed build in its output window.
xdotool mousemove 200 120
start_kestrix "${host[@]}"
wait_for_menu >/dev/null
xdotool key Up Return
wait_for_exit 5
output=$(wait_for_window '/Build firmware .* failed/')
# F8 goes to the first problem: its line marked, its row chosen in the strip.
click_at "$output" 400 12
xdotool key F8
window_shot "$(cut -d' ' -f1 <<<"$output")" output-window
python3 "$(dirname "$0")/../tests/e2e/close_window.py" "$(cut -d' ' -f1 <<<"$output")"

# A flasher's board and probe questions, over a device tree of the demo's own.
hw=$demo/hw
usb_device() { # BUSPATH VENDOR PRODUCT MANUFACTURER NAME SERIAL DEVNUM
    local at=$hw/sys/devices/pci0000:00/usb1/$1
    mkdir -p "$at" "$hw/sys/bus/usb/devices" "$hw/dev/bus/usb/001"
    echo "$2" >"$at/idVendor"
    echo "$3" >"$at/idProduct"
    echo "$4" >"$at/manufacturer"
    echo "$5" >"$at/product"
    echo "$6" >"$at/serial"
    echo 1 >"$at/busnum"
    echo "$7" >"$at/devnum"
    ln -s "../../../devices/pci0000:00/usb1/$1" "$hw/sys/bus/usb/devices/$1"
    : >"$hw/dev/bus/usb/001/$(printf %03d "$7")"
}
usb_port() { # BUSPATH TTY BY_ID
    mkdir -p "$hw/sys/devices/pci0000:00/usb1/$1/$1:1.0/tty/$2" "$hw/sys/class/tty" \
        "$hw/dev/serial/by-id"
    ln -s "../../devices/pci0000:00/usb1/$1/$1:1.0/tty/$2" "$hw/sys/class/tty/$2"
    : >"$hw/dev/$2"
    ln -s "../../$2" "$hw/dev/serial/by-id/$3"
}
usb_device 1-2 04d8 00dd Microchip "MCP2221 USB-I2C/UART Combo" 0001234567 4
usb_port 1-2 ttyACM0 usb-Microchip_MCP2221_USB-I2C_UART_Combo_0001234567-if01
usb_device 1-3 0403 6001 FTDI "FT232R USB UART" A10KZP4T 5
usb_port 1-3 ttyUSB0 usb-FTDI_FT232R_USB_UART_A10KZP4T-if00-port0
usb_device 1-4 04d8 9012 Microchip "MPLAB PICkit 4" BUR203112345 6
export KESTRIX_DEVICE_ROOT=$hw
printf '%s\r\n' '[Tools]' 'Count=1' 'ToolName_0=Flash over serial' \
    "ToolPath_0=$demo/pk2cmd" 'ToolArguments_0=-P%CHIP_NAME -F"%HEX_FILE_NAME" --port %PORT --serial %PROBE' \
    '[Questions]' 'Count=2' 'QuestionName_0=%PORT' 'QuestionPrompt_0=Board' 'QuestionKind_0=serial' \
    'QuestionName_1=%PROBE' 'QuestionPrompt_1=Probe' 'QuestionKind_1=usb' \
    'QuestionChoices_1=04d8:9012|04d8:9036' '[Options]' 'DisplayHighlighter=0' >"$APP/Kestrix.ini"
xdotool mousemove 200 120
start_kestrix "${host[@]}"
wait_for_menu >/dev/null
xdotool key Down Down Return
questions=$(wait_for_window '/Flash over serial — Kestrix$/')
window_shot "$(cut -d' ' -f1 <<<"$questions")" board-questions
xdotool key Escape
wait_for_exit 5

ls "$out"
