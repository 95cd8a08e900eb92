# Started with standard error closed, or with it a pipe that nobody reads any more, Kestrix
# logs its warnings into nothing: the menu shows and works, and Escape ends the run.
source "$(dirname "$0")/lib.sh"
start_xvfb
# A FIFO in a cache bitmap's place: painting the tool's entry logs a warning.
printf '%s\r\n' '[Tools]' 'Count=1' 'ToolName_0=Tool' 'ToolPath_0=/bin/true' 'ToolHandle_0=1' \
    '[Options]' 'DisplayHighlighter=0' >"$APP/Kestrix.ini"
mkdir -p "$APP/IconCache"
mkfifo "$APP/IconCache/Tool_1_16x16.bmp"

# run_menu REDIRECTION: starts kestrix so, waits for its menu and closes it with Escape.
run_menu() {
    xdotool mousemove 300 200
    eval "\"\$KESTRIX\" $1 &"
    KESTRIX_PID=$!
    wait_for_menu >/dev/null
    shot "streams-$2"
    xdotool key Escape
    wait_for_exit 5 || fail "$2: Escape did not end the run"
}

run_menu '2>&-' "closed"
run_menu '2>&- 1>&- 0<&-' "all-closed"
# The reader of the pipe is gone before the first warning is written.
run_menu '2> >(exit 0)' "pipe"
echo "ok"
