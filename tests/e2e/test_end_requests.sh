# A configuration window with unsaved edits that is ended from outside keeps them: by
# SIGTERM, SIGHUP or SIGINT (the same save as closing the window), and when its connection
# to the display is lost (xkill), where nothing can be asked any more. Ended while a save
# waits for an answer (the file was changed by another program), nothing more is asked: the
# other program's file stays and the edits go to a recovery copy beside it.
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

printf '%s\r\n' '[Options]' 'DisplayHighlighter=0' >"$APP/Kestrix.ini"
open_configuration
click_at "$CONFIG" $((128 + 48)) $((266 + DY + 12)) # Add Separator
printf '%s\r\n' '[Options]' 'DisplayHighlighter=0' '[Other]' 'By=hand' >"$APP/Kestrix.ini"
python3 "$(dirname "$0")/close_window.py" "$CONFIG_ID"
wait_for_window '/ Kestrix$/ && $4 < 900' >/dev/null # the question: Overwrite, Reload, Cancel
kill -TERM "$KESTRIX_PID"
wait_for_exit 10
grep -q '^By=hand' "$APP/Kestrix.ini" || fail "the other program's file was overwritten"
ls "$APP"/Kestrix.ini.recovered-* >/dev/null 2>&1 || fail "no recovery copy: $(ls "$APP")"
grep -q '^ToolName_0=-' "$APP"/Kestrix.ini.recovered-* || fail "the edit is not in the recovery copy"
echo "ok"
