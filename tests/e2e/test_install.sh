# The installed layout (into a temporary DESTDIR), and the installed program run by a user
# who may not write its folder: the settings and the icon cache land in the XDG folders.
# With KESTRIX_INSTALLED set (a prefix, /usr for the Debian package), the copy installed there
# is checked instead of one installed from the build.
source "$(dirname "$0")/lib.sh"
if [ -n "${KESTRIX_INSTALLED:-}" ]; then
    root=$KESTRIX_INSTALLED
else
    build_dir=$(dirname "$KESTRIX_BUILT")
    DESTDIR=$WORK/dest cmake --install "$build_dir" --prefix /usr/local >"$WORK/install.log" ||
        fail "install: $(cat "$WORK/install.log")"
    root=$WORK/dest/usr/local
fi
share=$root/share
for f in "$root/bin/kestrix" "$root/bin/kestrix-client" "$root/bin/kestrix-run" \
    "$share/applications/kestrix.desktop" \
    "$share/icons/hicolor/scalable/apps/kestrix.svg" "$share/icons/hicolor/48x48/apps/kestrix.png" \
    "$share/man/man1/kestrix.1.gz" "$share/man/man1/kestrix-client.1.gz" \
    "$share/man/man1/kestrix-run.1.gz" \
    "$share/doc/kestrix/copyright"; do
    [ -s "$f" ] || fail "not installed: $f"
done
[ -x "$root/bin/kestrix" ] || fail "the installed program is not executable"
[ -x "$root/bin/kestrix-client" ] || fail "the installed client is not executable"
desktop-file-validate "$share/applications/kestrix.desktop" || fail "desktop entry not valid"
grep -q '^Categories=Development;' "$share/applications/kestrix.desktop" || fail "category"
# A PNG's width and height are the big-endian words at offsets 16 and 20.
[ "$(od -An -tu1 -j16 -N8 "$share/icons/hicolor/48x48/apps/kestrix.png" | tr -s ' ')" = \
    " 0 0 0 48 0 0 0 48" ] || fail "the PNG icon is not 48 x 48"
zcat "$share/man/man1/kestrix.1.gz" | grep -q '^\.SH EXIT STATUS' || fail "man page without exit status"

# A folder the user may not write: as root, the run is made as an unprivileged user, since
# root may write anywhere.
[ -n "${KESTRIX_INSTALLED:-}" ] || chmod 555 "$root/bin"
start_xvfb
home=$WORK/home
mkdir -p "$home"
run_as=()
if [ "$(id -u)" = 0 ]; then
    command -v setpriv >/dev/null || { echo "skipped: no setpriv"; exit 0; }
    chmod 755 "$WORK"
    chown -R 65534:65534 "$home" "$XDG_RUNTIME_DIR"
    run_as=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
mkdir -p "$home/.config/kestrix"
printf '%s\r\n' '[Tools]' 'Count=1' 'ToolName_0=Shell' 'ToolPath_0=/bin/sh' 'ToolHandle_0=7' \
    '[Options]' 'DisplayHighlighter=0' >"$home/.config/kestrix/Kestrix.ini"
[ "$(id -u)" = 0 ] && chown -R 65534:65534 "$home"
cat >"$WORK/run-installed" <<SCRIPT
#!/bin/sh
exec ${run_as[*]} env -u XDG_CONFIG_HOME -u XDG_CACHE_HOME HOME="$home" \
    "$root/bin/kestrix" "\$@"
SCRIPT
chmod 755 "$WORK/run-installed"
KESTRIX=$WORK/run-installed

open_configuration
# The icon of handle 7 shows the XDG settings were read. "Rebuild Icon Cache": 475 px left of the right edge, 92 px above the bottom.
read -r _ _ _ width height _ <<<"$CONFIG"
click_at "$CONFIG" $((width - 475)) $((height - 92 + 12))
for _ in $(seq 100); do
    [ -s "$home/.cache/kestrix/IconCache/Tool_7_16x16.bmp" ] && break
    sleep 0.05
done
[ -s "$home/.cache/kestrix/IconCache/Tool_7_16x16.bmp" ] || fail "no icon cache in ~/.cache"
python3 "$(dirname "$0")/close_window.py" "$CONFIG_ID"
wait_for_exit 5
grep -q '^ToolName_0=Shell' "$home/.config/kestrix/Kestrix.ini" || fail "settings not saved"
grep -q '^Width=' "$home/.config/kestrix/Kestrix.ini" || fail "settings not saved"
[ ! -e "$root/bin/Kestrix.ini" ] || fail "settings written beside the program"
[ ! -e "$root/bin/IconCache" ] || fail "icon cache written beside the program"
echo "ok"
