# Without an IconCache folder the pop-up still opens; "Configure Kestrix" shows the
# configuration window, and its first icon save ("Rebuild Icon Cache") recreates the folder
# with two bitmaps per tool handle. The tool's program has a desktop entry whose theme icon is
# a FIFO: the rebuild passes it by, and the window still ends on SIGTERM.
source "$(dirname "$0")/lib.sh"
start_xvfb
install_tool exists
mkdir -p "$WORK/data/icons/hicolor/32x32/apps" "$WORK/data/applications"
printf '%s\n' '[Icon Theme]' 'Name=Hicolor' 'Directories=32x32/apps' '[32x32/apps]' 'Size=32' \
    >"$WORK/data/icons/hicolor/index.theme"
mkfifo "$WORK/data/icons/hicolor/32x32/apps/fifoicon.png"
printf '%s\n' '[Desktop Entry]' "Exec=$WORK/tools/exists" 'Icon=fifoicon' \
    >"$WORK/data/applications/exists.desktop"
export XDG_DATA_DIRS="$WORK/data:/usr/local/share:/usr/share"
printf '%s\r\n' '[Tools]' 'Count=2' \
    "ToolName_0=Exists" "ToolPath_0=$WORK/tools/exists" 'ToolHandle_0=21' \
    'ToolName_1=-' 'ToolHandle_1=22' \
    '[Options]' 'DisplayHighlighter=0' >"$APP/Kestrix.ini"
[ ! -e "$APP/IconCache" ] || fail "IconCache exists before the run"

xdotool mousemove 60 60
start_kestrix
read -r _ x y _ <<<"$(wait_for_menu)"
[ "$x $y" = "60 60" ] || fail "menu at $x,$y"
# Qt ignores a release at the very spot where the menu opened, so move a little first.
xdotool mousemove_relative 4 2 click 1
read -r _ x y w h _ <<<"$(wait_for_window '$4 >= 947 && $5 >= 338')"
[ "$x $y $w $h" = "0 0 947 338" ] || fail "configuration window at $x,$y ${w}x$h"
[ ! -e "$APP/IconCache" ] || fail "start-up wrote to the icon cache"

# "Rebuild Icon Cache" sits 475 px left of the right edge and 92 px above the bottom.
xdotool mousemove $((947 - 475 + 60)) $((338 - 92 + 12)) click 1
for _ in $(seq 100); do
    [ -s "$APP/IconCache/Tool_22_16x16.bmp" ] && break
    sleep 0.05
done
for f in Tool_21_32x32.bmp Tool_21_16x16.bmp Tool_22_32x32.bmp Tool_22_16x16.bmp; do
    [ -s "$APP/IconCache/$f" ] || fail "missing $f"
done
kill -0 "$KESTRIX_PID" || fail "kestrix ended in configuration mode"
kill -TERM "$KESTRIX_PID"
wait_for_exit 10
echo "ok"
