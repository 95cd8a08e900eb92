# The menu is drawn with the fonts the user's own font configuration chooses: Kestrix loads
# the configuration ahead of its first window, and must load the user's, not some other. With
# ~/.config/fontconfig/fonts.conf putting a monospaced family in place of the menu's font, the
# same menu is wider than with the system's configuration alone.
source "$(dirname "$0")/lib.sh"
start_xvfb
install_tool exists
printf '%s\r\n' '[Tools]' 'Count=2' \
    "ToolName_0=Build the firmware image" "ToolPath_0=$WORK/tools/exists" \
    "ToolName_1=Flash the board" "ToolPath_1=$WORK/tools/exists" \
    '[Options]' 'DisplayHighlighter=0' >"$APP/Kestrix.ini"

# menu_width: the width of the menu kestrix pops up, which is then closed.
menu_width() {
    xdotool mousemove 300 200
    start_kestrix
    local w
    read -r _ _ _ w _ <<<"$(wait_for_menu)"
    xdotool key Escape
    wait_for_exit 3
    echo "$w"
}

system=$(HOME=$WORK/plain-home menu_width)
mkdir -p "$WORK/user-home/.config/fontconfig"
cat >"$WORK/user-home/.config/fontconfig/fonts.conf" <<'CONF'
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <alias binding="strong"><family>Tahoma</family><prefer><family>monospace</family></prefer></alias>
</fontconfig>
CONF
user=$(HOME=$WORK/user-home menu_width)
echo "menu width: $system with the system's configuration, $user with the user's"
[ "$user" -gt "$system" ] ||
    fail "the menu is $user pixels wide with the user's monospaced font, $system without"
echo "ok"
