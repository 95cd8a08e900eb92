# The settings and icon cache of a list of N tools in $WORK/app, for the menu benchmarks.
# Little-endian bytes of a 32-bit number, as printf escapes.
le32() {
    printf '\\%03o\\%03o\\%03o\\%03o' $(($1 & 255)) $(($1 >> 8 & 255)) $(($1 >> 16 & 255)) $(($1 >> 24 & 255))
}

# A black 24-bit bitmap of SIZE x SIZE pixels, as the icon cache holds them.
bitmap() {
    local size=$1 data=$(($1 * $1 * 3))
    printf '%b' "BM$(le32 $((54 + data)))$(le32 0)$(le32 54)$(le32 40)$(le32 "$size")$(le32 "$size")\\001\\000\\030\\000$(le32 0)$(le32 $data)$(le32 2835)$(le32 2835)$(le32 0)$(le32 0)"
    head -c "$data" /dev/zero
}

# Cached icons for handles 1 .. N, so that start-up reads two bitmaps per tool.
cache_for() {
    local n=$1 size
    mkdir -p "$WORK/app/IconCache"
    for size in 16 32; do
        bitmap "$size" >"$WORK/icon$size.bmp"
        seq 1 "$n" | sed "s|.*|$WORK/app/IconCache/Tool_&_${size}x$size.bmp|" >"$WORK/names"
        xargs -a "$WORK/names" sh -c 'icon=$1; shift; tee "$@" <"$icon" >/dev/null' _ "$WORK/icon$size.bmp"
    done
}

settings_for() {
    local n=$1 i
    {
        printf '[Tools]\r\nCount=%d\r\n' "$n"
        for ((i = 0; i < n; i++)); do
            printf 'ToolName_%d=Tool number %d\r\nToolPath_%d=/bin/true\r\nToolHandle_%d=%d\r\n' \
                "$i" "$i" "$i" "$i" $((i + 1))
        done
        printf '[Options]\r\nDisplayHighlighter=%d\r\n' "${2:-0}"
    } >"$WORK/app/Kestrix.ini"
}

# With PROJECT_TOOLS=N, a project folder in $WORK (named NAME, "project" unless given) whose
# .kestrix-tools.ini holds N tools, trusted in $WORK/app/KestrixState.ini beside the folders
# made before; prints the path of the project file an IDE would name there (nothing without
# PROJECT_TOOLS).
project_for() {
    local n=${PROJECT_TOOLS:-} name=${1:-project} i
    [ -n "$n" ] || return 0
    mkdir -p "$WORK/$name"
    {
        printf '[Tools]\r\nCount=%d\r\n' "$n"
        for ((i = 0; i < n; i++)); do
            printf 'ToolName_%d=Project tool %d\r\nToolPath_%d=/bin/true\r\n' "$i" "$i" "$i"
        done
    } >"$WORK/$name/.kestrix-tools.ini"
    # A trust record: the path's SHA-256, then the contents' SHA-256 and the path (no blanks
    # at its ends, no control characters, no backslash, so it stands as it is).
    local file="$WORK/$name/.kestrix-tools.ini" state="$WORK/app/KestrixState.ini"
    # Right below the section's heading: the instance may have written other sections after it.
    [ -s "$state" ] && grep -q '^\[TrustedProjectTools\]' "$state" ||
        printf '[TrustedProjectTools]\r\n' >>"$state"
    local record
    record=$(printf '%s=%s %s\r' \
        "$(printf '%s' "$file" | sha256sum | cut -d' ' -f1)" \
        "$(sha256sum <"$file" | cut -d' ' -f1)" "$file")
    awk -v record="$record" '{ print } /^\[TrustedProjectTools\]/ { print record }' "$state" \
        >"$state.new"
    mv "$state.new" "$state"
    echo "$WORK/$name/p.mcp"
}
