# A project's own tool file, as a team shares it: its tools cannot start until the user has
# trusted it, trusting shows them in the menu at once, and an edit of the file asks again;
# cold, then warm.
source "$(dirname "$0")/lib.sh"
start_xvfb
export HOME=$WORK/home
project=$HOME/fw/blink
mkdir -p "$project/tools"
cp "$RECORDER_BUILT" "$project/tools/flash"
echo 0 >"$project/tools/flash.sleep"
tools() {
    printf '%s\r\n' '[Tools]' 'Count=1' 'ToolName_0=Team flash' 'ToolPath_0=tools/flash' \
        "ToolArguments_0=$1" >"$project/.kestrix-tools.ini"
}
tools '%ROW'
printf '%s\r\n' '[Tools]' 'Count=1' 'ToolName_0=Mine' 'ToolPath_0=/bin/true' \
    '[Options]' 'DisplayHighlighter=0' >"$APP/Kestrix.ini"
host=(a.hex u "$project/blink.mcp" a l PIC 2000 12 5 w Dummy)

# trust_box KEYS...: chooses the project's entry below the user's tool and answers the trust
# question with the keys.
trust_box() {
    wait_for_menu >/dev/null
    xdotool key Down Down Down Return
    local box
    box=$(wait_for_window '/ Kestrix$/ && $4 < 900')
    BOX_ID=${box%% *}
    wait_for_focus "$box"
    shot "trust"
    xdotool key "$@"
}
# The project's tool chosen from the menu; it has run once the run ends.
start_project_tool() {
    wait_for_menu >/dev/null
    xdotool key Down Down Down Return
    wait_for_exit 10
    wait_for_record "$project/tools/flash.log"
}
# Trusted with Alt+T: the box first goes, then the menu opens again (the box would pass for a
# menu meanwhile), and the project's tool is chosen there.
trust_and_start() {
    trust_box alt+t
    wait_for_no_window "\$1 == $BOX_ID"
    start_project_tool
}

# Untrusted: Cancel (the default) starts nothing and the run ends.
start_kestrix "${host[@]}"
trust_box Return
wait_for_exit 10
[ ! -e "$project/tools/flash.log" ] || fail "an untrusted tool started"

# Trusted: the menu opens again with the project's tool, which starts.
start_kestrix "${host[@]}"
trust_and_start
grep -qx 'arg 12' "$project/tools/flash.log" || fail "the trusted tool got: $(cat "$project/tools/flash.log")"
grep -q "^$(printf '%s' "$project/.kestrix-tools.ini" | sha256sum | cut -d' ' -f1)=[0-9a-f]* $project/.kestrix-tools.ini\$" \
    <(tr -d '\r' <"$APP/KestrixState.ini") || fail "the trust was not kept"

# Edited: asked again, and nothing of it starts meanwhile.
rm "$project/tools/flash.log"
tools '%ROW --erase'
start_kestrix "${host[@]}"
trust_box Escape
wait_for_exit 10
sleep 0.5
[ ! -e "$project/tools/flash.log" ] || fail "the changed file's tool started"

# Warm: the resident instance asks to trust the changed file for the client, then offers its
# tool, and offers it again at once while the file stays as it is.
start_resident
start_client
trust_and_start
[ "$(grep '^arg ' "$project/tools/flash.log" | tr '\n' '|')" = "arg 12|arg --erase|" ] ||
    fail "warm: the trusted tool got: $(cat "$project/tools/flash.log")"
rm "$project/tools/flash.log"
start_client
start_project_tool
echo "project tools: untrusted ones never start, trusted ones do, an edit asks again; cold and warm"
