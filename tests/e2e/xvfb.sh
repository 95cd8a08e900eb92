# start_xvfb [WIDTHxHEIGHT]: a private Xvfb server for this script (1280x1024 unless given),
# with its files in $WORK. Sets XVFB_PID and DISPLAY; returns non-zero when the server does
# not come up.
start_xvfb() {
    local fdfile=$WORK/display
    # -noreset: otherwise the server resets, and re-centres the pointer, whenever its last
    # client disconnects.
    Xvfb -displayfd 3 -screen 0 "${1:-1280x1024}x24" -noreset -nolisten tcp 3>"$fdfile" \
        2>"$WORK/xvfb.log" &
    XVFB_PID=$!
    for _ in $(seq 100); do
        [ -s "$fdfile" ] && break
        sleep 0.05
    done
    [ -s "$fdfile" ] || { cat "$WORK/xvfb.log" >&2; return 1; }
    export DISPLAY=:$(head -n1 "$fdfile")
    unset QT_QPA_PLATFORM
    export XDG_RUNTIME_DIR=$WORK/runtime
    mkdir -p -m 700 "$XDG_RUNTIME_DIR"
    # A resident instance's log goes here, not into the real home.
    export XDG_STATE_HOME=$WORK/state
}
