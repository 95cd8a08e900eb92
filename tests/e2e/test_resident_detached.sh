# A resident instance lets go of whoever started it once it serves: a pipe its starter reads
# ends (the configuration run's `2>&1 | cat`), it runs in a session of its own (ending the
# starter's group does not end it) from the root folder, and it logs to a file of its own.
source "$(dirname "$0")/lib.sh"
start_xvfb
socket=$XDG_RUNTIME_DIR/kestrix/resident-${DISPLAY//:/_}.sock
RESIDENT=
trap '[ -n "$RESIDENT" ] && kill "$RESIDENT" 2>/dev/null; cleanup' EXIT

# Started as the configuration window starts it: by a process that ends at once, with the
# streams its own starter reads.
(cd "$WORK" && ("$KESTRIX" --resident &) 2>&1 | cat >"$WORK/piped.out") &
STARTER=$!
for _ in $(seq 200); do [ -S "$socket" ] && break; sleep 0.05; done
[ -S "$socket" ] || fail "the resident instance does not listen: $(cat "$WORK/piped.out")"
RESIDENT=$(pgrep -f "^$KESTRIX --resident" | head -n1)
[ -n "$RESIDENT" ] || fail "no resident process"
for _ in $(seq 100); do kill -0 "$STARTER" 2>/dev/null || break; sleep 0.05; done
kill -0 "$STARTER" 2>/dev/null && fail "the starter's pipe is still held by the resident instance"

starter_session=$(ps -o sid= -p $$ | tr -d ' ')
[ "$(ps -o sid= -p "$RESIDENT" | tr -d ' ')" != "$starter_session" ] || fail "still in the starter's session"
[ "$(ps -o sid= -p "$RESIDENT" | tr -d ' ')" = "$RESIDENT" ] || fail "not a session of its own"
[ "$(readlink "/proc/$RESIDENT/cwd")" = / ] || fail "working folder $(readlink "/proc/$RESIDENT/cwd")"
[ -e "$XDG_STATE_HOME/kestrix/resident-${DISPLAY//:/_}.log" ] || fail "no log file: $(ls -R "$WORK/state" 2>&1)"
kill "$RESIDENT"
for _ in $(seq 100); do kill -0 "$RESIDENT" 2>/dev/null || break; sleep 0.05; done
kill -0 "$RESIDENT" 2>/dev/null && fail "the resident instance did not end on SIGTERM"
RESIDENT=
echo PASS
