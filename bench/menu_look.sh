#!/usr/bin/env bash
# Whether two kestrix binaries draw the same menu: each pops up its menu of 20 tools on an Xvfb
# server, with the system's font configuration and then with a user's own (a substitute for
# the menu's font, full hinting, subpixel order), and the two pictures of each are compared
# pixel by pixel. Prints the number of pixels that differ (0: the same menu); with OUT set,
# writes the pairs side by side there.
#   [OUT=folder] bench/menu_look.sh before/kestrix after/kestrix
set -euo pipefail
BEFORE=$1
AFTER=$2
WORK=$(mktemp -d /tmp/kestrix-look.XXXXXX)
XVFB_PID=
cleanup() {
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT

source "$(dirname "$0")/../tests/e2e/xvfb.sh"
start_xvfb
source "$(dirname "$0")/menu_fixture.sh"
mkdir -p "$WORK/app" "$WORK/home/.config/fontconfig"
settings_for 20 0
cache_for 20
cp "$BEFORE" "$WORK/app/kestrix-before"
cp "$AFTER" "$WORK/app/kestrix-after"
cat >"$WORK/home/.config/fontconfig/fonts.conf" <<'CONF'
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <match target="font">
    <edit name="rgba" mode="assign"><const>rgb</const></edit>
    <edit name="hintstyle" mode="assign"><const>hintfull</const></edit>
  </match>
  <alias><family>Tahoma</family><prefer><family>DejaVu Serif</family></prefer></alias>
</fontconfig>
CONF

# shot BINARY HOME PICTURE: the menu's window, once it is mapped and painted.
shot() {
    xdotool mousemove 200 200
    HOME=$2 "$WORK/app/$1" >/dev/null 2>&1 &
    local pid=$! geometry=
    # The menu is the program's window that has a size (the others are 1x1 or unmapped).
    for _ in $(seq 100); do
        geometry=$(xwininfo -root -children | awk -v c="\"$1\"" \
            '$0 ~ c && $0 !~ /640x480/ { for (i = 1; i <= NF; i++) if ($i ~ /^[0-9]+x[0-9]+\+/) print $i }' |
            grep -v '^1x1' | head -n1 || true)
        [ -n "$geometry" ] && break
        sleep 0.05
    done
    sleep 0.5 # the first paint
    # The screen's picture, cut to the menu (the menu holds the pointer, so the window itself
    # cannot be grabbed).
    import -window root -crop "${geometry%+*+*}+${geometry#*+}" +repage "$3"
    xdotool key Escape
    wait "$pid" 2>/dev/null || true
}

for config in system user; do
    home=$HOME
    [ "$config" = user ] && home=$WORK/home
    shot kestrix-before "$home" "$WORK/before-$config.png"
    shot kestrix-after "$home" "$WORK/after-$config.png"
    differ=$(compare -metric AE "$WORK/before-$config.png" "$WORK/after-$config.png" \
        /dev/null 2>&1 || true)
    printf '%-26s %s pixels differ\n' "$config font configuration:" "$differ"
    if [ -n "${OUT:-}" ]; then
        mkdir -p "$OUT"
        convert "$WORK/before-$config.png" "$WORK/after-$config.png" +repage -background black \
            -splice 8x0 +append "$OUT/menu-look-$config.png"
    fi
done
