# A configuration window with unsaved edits that is ended from outside keeps them: by
# SIGTERM, SIGHUP or SIGINT (the same save as closing the window), and when its connection
# to the display is lost (xkill), where nothing can be asked any more.
source "$(dirname "$0")/lib.sh"
start_xvfb

# edit_then END_COMMAND: opens the configuration window, adds a separator and ends Kestrix
# with END_COMMAND; the separator must be in Kestrix.ini.
edit_then() {
    printf '%s\r\n' '[Options]' 'DisplayHighlighter=0' >"$APP/Kestrix.ini"
    open_configuration
    click_at "$CONFIG" $((128 + 48)) $((266 + DY + 12)) # Add Separator
    eval "$1"
    wait_for_exit 10
    grep -q '^ToolName_0=-' "$APP/Kestrix.ini" || fail "$1: the edit was lost: $(cat "$APP/Kestrix.ini")"
}

edit_then 'kill -TERM "$KESTRIX_PID"'
edit_then 'kill -HUP "$KESTRIX_PID"'
edit_then 'kill -INT "$KESTRIX_PID"'
edit_then 'xkill -id "$CONFIG_ID" >/dev/null'
echo "ok"
