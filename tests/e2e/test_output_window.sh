# A tool whose output goes to a Kestrix window: the pop-up run hands the chain to kestrix-run
# and ends at once; the window shows the run and says in its title how it ended. "If it
# fails" opens no window for a run that succeeds, and one for a run that fails. A warm menu's
# tool shows the same window.
source "$(dirname "$0")/lib.sh"
start_xvfb
trap 'pkill -f "$APP/kestrix" 2>/dev/null || true; cleanup' EXIT
mkdir -p "$WORK/tools"
cat >"$WORK/tools/check" <<'SCRIPT'
#!/bin/sh
echo "checking $1"
echo "src/main.c:12:5: error: boom" >&2
touch "$0.ran"
exit "$2"
SCRIPT
chmod 755 "$WORK/tools/check"
mkdir -p "$WORK/tools/src"
echo 'int main;' >"$WORK/tools/src/main.c" # a place links only to a file that is there

# run_tool OUTPUT STATUS: the one tool, its output going to OUTPUT, exiting with STATUS,
# chosen from the menu; the pop-up run ends by itself at once.
run_tool() {
    rm -f "$WORK/tools/check.ran"
    printf '%s\r\n' '[Tools]' 'Count=1' 'ToolName_0=Check' "ToolPath_0=$WORK/tools/check" \
        "ToolArguments_0=\"%HEX_FILE_NAME\" $2" "ToolOutput_0=$1" \
        '[Options]' 'DisplayHighlighter=0' >"$APP/Kestrix.ini"
    xdotool mousemove 300 200
    start_kestrix /work/a.hex
    wait_for_menu >/dev/null
    xdotool key Down Down Return
    wait_for_exit 5
}

# No more runner for this run: it has ended, with or without a window.
wait_for_runner_end() {
    for _ in $(seq 200); do
        pgrep -f "$APP/kestrix-run" >/dev/null || return 0
        sleep 0.05
    done
    fail "kestrix-run still running"
}

# The opener a click on a place starts: a recorder standing in for xdg-open.
mkdir -p "$WORK/bin"
cp "$RECORDER_BUILT" "$WORK/bin/xdg-open"
echo 0 >"$WORK/bin/xdg-open.sleep"
export PATH="$WORK/bin:$PATH"

run_tool window 3
window=$(wait_for_window '/Check .* failed: status 3 \(1 error\)$/')
[ -e "$WORK/tools/check.ran" ] || fail "the tool did not run"
shot output-window
# The third line is the compiler's message; its place starts the line.
xdotool mousemove --window "${window%% *}" 40 48 click 1
wait_for_record "$WORK/bin/xdg-open.log"
[ "$(field "$WORK/bin/xdg-open.log" arg)" = "$WORK/tools/src/main.c" ] ||
    fail "the opener got: $(field "$WORK/bin/xdg-open.log" arg)"
# The size the user gives the window is where the next one opens.
xdotool windowsize "${window%% *}" 640 360
wait_for_window '$4 == 640 && $5 == 360' >/dev/null
python3 "$(dirname "$0")/close_window.py" "${window%% *}"
wait_for_no_window '/Check .* (running|done|failed)/'
wait_for_runner_end
grep -q '^Width=640' "$APP/KestrixState.ini" || fail "the window's size was not kept"

run_tool window-on-failure 0
wait_for_runner_end
[ -e "$WORK/tools/check.ran" ] || fail "the tool did not run"
[ -z "$(kestrix_windows | grep 'Check')" ] || fail "a window opened for a run that succeeded"

run_tool window-on-failure 1
window=$(wait_for_window '/Check .* failed: status 1 \(1 error\)$/')
read -r _ _ _ width height _ <<<"$window"
[ "$width $height" = "640 360" ] || fail "the window opened at $width x $height, not where it was left"
python3 "$(dirname "$0")/close_window.py" "${window%% *}"
wait_for_runner_end

# Warm: a resident instance's menu, chosen through kestrix-client, gives the same window,
# which the resident instance shows itself.
printf '%s\r\n' '[Tools]' 'Count=1' 'ToolName_0=Check' "ToolPath_0=$WORK/tools/check" \
    'ToolArguments_0="%HEX_FILE_NAME" 3' 'ToolOutput_0=window' \
    '[Options]' 'DisplayHighlighter=0' >"$APP/Kestrix.ini"
start_resident
rm -f "$WORK/tools/check.ran"
xdotool mousemove 300 200
"$CLIENT" /work/a.hex >"$WORK/kestrix.out" 2>&1 &
KESTRIX_PID=$!
wait_for_menu >/dev/null
xdotool key Down Down Return
wait_for_exit 5
window=$(wait_for_window '/Check .* failed: status 3 \(1 error\)$/')
[ -e "$WORK/tools/check.ran" ] || fail "the warm run did not run the tool"
# The resident instance shows it: no Qt process of its own for the window.
pgrep -f -- "^$APP/.*--output-window" >/dev/null && fail "a warm run's window started its own kestrix"
python3 "$(dirname "$0")/close_window.py" "${window%% *}"
wait_for_runner_end
pkill -f "$APP/kestrix --resident" || true

# Stop ends a running step and what it started.
cat >"$WORK/tools/slow" <<'SCRIPT'
#!/bin/sh
sleep 60 &
echo $! >"$0.child"
echo waiting
wait
SCRIPT
chmod 755 "$WORK/tools/slow"
printf '%s\r\n' '[Tools]' 'Count=1' 'ToolName_0=Slow' "ToolPath_0=$WORK/tools/slow" \
    'ToolOutput_0=window' '[Options]' 'DisplayHighlighter=0' >"$APP/Kestrix.ini"
xdotool mousemove 300 200
start_kestrix /work/a.hex
wait_for_menu >/dev/null
xdotool key Down Down Return
wait_for_exit 5
window=$(wait_for_window '/Slow .* running$/')
for _ in $(seq 200); do [ -s "$WORK/tools/slow.child" ] && break; sleep 0.05; done
read -r _ _ _ width height _ <<<"$window"
xdotool mousemove --window "${window%% *}" 48 $((height - 22)) click 1 # Stop
wait_for_window '/Slow .* stopped$/' >/dev/null
child=$(cat "$WORK/tools/slow.child")
for _ in $(seq 200); do
    state=$(sed -n 's/^[0-9]* ([^)]*) \(.\).*/\1/p' "/proc/$child/stat" 2>/dev/null || true)
    [ -z "$state" ] || [ "$state" = Z ] && break
    sleep 0.05
done
[ -z "$state" ] || [ "$state" = Z ] || fail "the step's child $child still runs"
python3 "$(dirname "$0")/close_window.py" "${window%% *}"
wait_for_runner_end

# "Terminal": the tool runs in the terminal $TERMINAL names, on its own tty, and the terminal
# stays open after the tool has ended until a key is pressed.
cat >"$WORK/tools/interactive" <<'SCRIPT'
#!/bin/sh
echo "on $(tty) with [$1]" >"$0.ran"
SCRIPT
chmod 755 "$WORK/tools/interactive"
printf '%s\r\n' '[Tools]' 'Count=1' 'ToolName_0=Interactive' "ToolPath_0=$WORK/tools/interactive" \
    'ToolArguments_0="%HEX_FILE_NAME"' 'ToolOutput_0=terminal' \
    '[Options]' 'DisplayHighlighter=0' >"$APP/Kestrix.ini"
xdotool mousemove 300 200
export TERMINAL=xterm
start_kestrix /work/a.hex
wait_for_menu >/dev/null
xdotool key Down Down Return
wait_for_exit 5
terminal=""
for _ in $(seq 200); do
    terminal=$(xdotool search --onlyvisible --class xterm 2>/dev/null | head -n1 || true)
    [ -n "$terminal" ] && [ -s "$WORK/tools/interactive.ran" ] && break
    sleep 0.05
done
[ -n "$terminal" ] || fail "no terminal opened"
grep -q '^on /dev/pts/[0-9]* with \[/work/a.hex\]$' "$WORK/tools/interactive.ran" ||
    fail "the tool did not run on the terminal: $(cat "$WORK/tools/interactive.ran")"
xdotool search --onlyvisible --class xterm >/dev/null || fail "the terminal closed by itself"
eval "$(xdotool getwindowgeometry --shell "$terminal" | grep -E '^(X|Y)=')"
xdotool mousemove $((X + 20)) $((Y + 20)) # the keyboard goes where the pointer is
xdotool key space
for _ in $(seq 200); do
    xdotool search --onlyvisible --class xterm >/dev/null 2>&1 || break
    sleep 0.05
done
xdotool search --onlyvisible --class xterm >/dev/null 2>&1 && fail "a key did not close the terminal"
unset TERMINAL

# A window that cannot take what the tool writes (one endless line, and the window stopped)
# never holds the tool back: the tool runs to its end.
cat >"$WORK/tools/flood" <<SCRIPT
#!/bin/sh
head -c 20000000 /dev/zero | tr '\\0' x
touch "$WORK/tools/flood.ended"
SCRIPT
chmod 755 "$WORK/tools/flood"
printf '%s\r\n' '[Tools]' 'Count=1' 'ToolName_0=Flood' "ToolPath_0=$WORK/tools/flood" \
    'ToolOutput_0=window' '[Options]' 'DisplayHighlighter=0' >"$APP/Kestrix.ini"
xdotool mousemove 300 200
start_kestrix /work/a.hex
wait_for_menu >/dev/null
xdotool key Down Down Return
stopped=
for _ in $(seq 400); do
    pkill -STOP -f "^$APP/kestrix --output-window" && { stopped=1; break; }
    sleep 0.05
done
[ -n "$stopped" ] || fail "no output window to stop"
for _ in $(seq 1200); do
    [ -e "$WORK/tools/flood.ended" ] && break
    sleep 0.05
done
pkill -CONT -f "^$APP/kestrix --output-window" || true
[ -e "$WORK/tools/flood.ended" ] || fail "a stopped window held the tool back"
# However far behind the window is, its end is the run's end too.
pkill -KILL -f "^$APP/kestrix --output-window" || true
wait_for_runner_end

# A real build through make -C: gcc's and SDCC's messages are problems, counted in the
# title; F8 twice opens the two files at their lines, found in the folder make entered.
mkdir -p "$WORK/proj/sub"
printf 'all:\n\t$(MAKE) -C sub\n' >"$WORK/proj/Makefile"
printf 'all:\n\t-gcc -c broken.c -o broken.o\n\tsdcc -mmcs51 -c tiny.c -o tiny.rel\n' \
    >"$WORK/proj/sub/Makefile"
printf 'int main(void) {\n    return 0\n}\n' >"$WORK/proj/sub/broken.c"
printf 'int main(void) {\n    int unused;\n    return missing;\n}\n' >"$WORK/proj/sub/tiny.c"
printf '#!/bin/sh\nexec make -C "%s"\n' "$WORK/proj" >"$WORK/tools/build"
chmod 755 "$WORK/tools/build"
cp "$RECORDER_BUILT" "$WORK/bin/opener"
printf '%s\r\n' '[Tools]' 'Count=1' 'ToolName_0=Build' "ToolPath_0=$WORK/tools/build" \
    'ToolOutput_0=window' '[Options]' 'DisplayHighlighter=0' \
    "OpenAtLineCommand=$WORK/bin/opener \"%FILE\" %LINE" >"$APP/Kestrix.ini"
xdotool mousemove 300 200
start_kestrix /work/a.hex
wait_for_menu >/dev/null
xdotool key Down Down Return
wait_for_exit 5
window=$(wait_for_window '/Build .* failed: status 2 \(2 errors, 1 warning\)$/')
xdotool mousemove --window "${window%% *}" 300 8 click 1 # into the text, on no link
xdotool key F8
sleep 0.2
xdotool key F8
for _ in $(seq 200); do
    [ "$(grep -c '^end' "$WORK/bin/opener.log" 2>/dev/null)" = 2 ] && break
    sleep 0.05
done
opened=$(field "$WORK/bin/opener.log" arg | tr '\n' ' ')
[ "$opened" = "$WORK/proj/sub/broken.c 2 $WORK/proj/sub/tiny.c 3 " ] ||
    fail "F8 twice opened: $opened"
shot output-problems
python3 "$(dirname "$0")/close_window.py" "${window%% *}"
wait_for_runner_end

# A tool left on "as started" runs as before, with no window.
run_tool inherit 1
[ -e "$WORK/tools/check.ran" ] || fail "the tool did not run"
pgrep -f "$APP/kestrix-run" >/dev/null && fail "an as-started tool went through kestrix-run"
echo "PASS"
