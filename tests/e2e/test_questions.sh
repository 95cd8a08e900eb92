# Questions at launch, cold and warm: a flasher's serial port picked from the lines a command
# prints, typed with the keyboard only; the answer reaches the tool inside its own argument,
# a part of a path beside it, and is offered first the next time.
source "$(dirname "$0")/lib.sh"
start_xvfb
install_tool flash
cat >"$WORK/tools/ports" <<'PORTS'
#!/bin/sh
printf '%s\n' /dev/serial/by-id/usb-A /dev/serial/by-id/usb-B /dev/ttyS0
PORTS
chmod +x "$WORK/tools/ports"
printf '%s\r\n' '[Tools]' 'Count=1' 'ToolName_0=Flash' "ToolPath_0=$WORK/tools/flash" \
    'ToolArguments_0=-p %PORT "%HEX_FILE_NAME:stem.bin"' \
    '[Questions]' 'Count=1' 'QuestionName_0=%PORT' 'QuestionPrompt_0=Serial port' \
    'QuestionKind_0=command' "QuestionChoices_0=$WORK/tools/ports" \
    '[Options]' 'DisplayHighlighter=0' >"$APP/Kestrix.ini"
host=("$WORK/my fw.hex" u p a l PIC 2000 12 5 w Dummy)

# ask LOG KEYS...: chooses the tool in the open menu, waits for the list to be filled (the
# log says so), types the keys into the questions and waits for the flasher's record.
ask() {
    local log=$1
    shift
    wait_for_menu >/dev/null
    xdotool key Down Down Return
    wait_for_focus "$(wait_for_window '/ Kestrix$/ && $4 < 700')"
    for _ in $(seq 200); do
        [ "$(grep -c 'values from its command' "$log")" -gt "$ASKED" ] && break
        sleep 0.05
    done
    ASKED=$((ASKED + 1))
    [ "$(grep -c 'values from its command' "$log")" -ge "$ASKED" ] ||
        fail "the ports were not listed: $(cat "$log")"
    shot "questions-$ASKED"
    xdotool key "$@"
    wait_for_record "$WORK/tools/flash.log"
}
ports() { grep '^arg ' "$WORK/tools/flash.log" | tr '\n' '|'; }

# Cold: the first port is offered first; Down picks the second, Return starts.
ASKED=0
start_kestrix "${host[@]}"
ask "$WORK/kestrix.out" Down Return
wait_for_exit 10
[ "$(ports)" = "arg -p|arg /dev/serial/by-id/usb-B|arg my fw.bin|" ] || fail "cold: $(ports)"
grep -q '^%PORT:0=/dev/serial/by-id/usb-B' "$APP/KestrixState.ini" ||
    fail "not remembered: $(cat "$APP/KestrixState.ini")"
rm "$WORK/tools/flash.log"

# Warm: the resident instance asks, offering the port chosen last; Down picks the next one,
# and the client's chain gets it.
start_resident
ASKED=0
start_client
ask "$XDG_STATE_HOME/kestrix/resident-${DISPLAY//:/_}.log" Down Return
wait_for_exit 10
[ "$(ports)" = "arg -p|arg /dev/ttyS0|arg my fw.bin|" ] || fail "warm: $(ports)"
grep -q '^%PORT:0=/dev/ttyS0' "$APP/KestrixState.ini" || fail "warm answer not remembered"
rm "$WORK/tools/flash.log"

# Escape starts nothing, and the menu run still ends.
start_client
ask_escape() {
    wait_for_menu >/dev/null
    xdotool key Down Down Return
    wait_for_focus "$(wait_for_window '/ Kestrix$/ && $4 < 700')"
    xdotool key Escape
}
ask_escape
wait_for_exit 10
sleep 0.5
[ ! -e "$WORK/tools/flash.log" ] || fail "Escape started the tool"
echo "questions: cold and warm answers reached the flasher"
