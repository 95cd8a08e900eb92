# Every editor's entry in docs/editors.md, run as that editor would run it: its own variables
# expanded with one fixture's values (a unit file with a blank in its path, the cursor on
# "delay_ms" at row 2, column 6), its argument string split by its own quoting; the menu's
# tool gets the values each editor can give.
source "$(dirname "$0")/lib.sh"
start_xvfb
install_tool rec
printf '%s\r\n' '[Tools]' 'Count=1' 'ToolName_0=Rec' "ToolPath_0=$WORK/tools/rec" \
    'ToolArguments_0="%UNIT_FILE_NAME" "%ROW" "%COLUMN" "%WORD_AT_CURSOR" "%PROJECT_FILE_NAME"' \
    '[Options]' 'DisplayHighlighter=0' >"$APP/Kestrix.ini"
project="$WORK/my project"
unit="$project/src/main file.c"
mkdir -p "$project/src"
printf 'int x;\nvoid delay_ms(int ms) {\n}\n' >"$unit"
selection=delay_ms

# expand TEMPLATE NAME=VALUE...: the template with each NAME replaced by its VALUE.
expand() {
    local text=$1
    shift
    for pair in "$@"; do
        text=${text//"${pair%%=*}"/"${pair#*=}"}
    done
    printf '%s' "$text"
}
# run EDITOR WANTED ITEMS...: kestrix started with ITEMS, the menu's tool chosen; its items
# must be WANTED (unit file, row, column, word, project file, one a line).
run() {
    local editor=$1 wanted=$2
    shift 2
    rm -f "$WORK/tools/rec.log"
    xdotool mousemove 300 200
    start_kestrix "$@"
    wait_for_menu >/dev/null || fail "$editor: no menu: $(cat "$WORK/kestrix.out")"
    xdotool key Down Down Return
    wait_for_exit 10
    wait_for_record "$WORK/tools/rec.log"
    local got
    got=$(field "$WORK/tools/rec.log" arg)
    [ "$got" = "$wanted" ] || fail "$editor gave:
$got
wanted:
$wanted"
}
# A shell-like argument string split as these editors split theirs: blanks between items,
# double quotes around an item with blanks.
split_into() {
    eval "$1=($2)"
}
wanted() { printf '%s\n%s\n%s\n%s\n%s' "$unit" "$1" "$2" "$3" "${4:-}"; }

# VS Code: a process task's args, each item as it stands.
run "VS Code" "$(wanted 2 1 "$selection")" --unit-file "$unit" --row 2 --column 1 \
    --word "$selection"
# Vim and Neovim: job_start with a list, <cword> the word under the cursor.
run Vim "$(wanted 2 6 delay_ms)" --unit-file "$unit" --row 2 --column 6 --word delay_ms
# Emacs: start-process; (current-column) counts from 0, the entry adds 1.
run Emacs "$(wanted 2 6 delay_ms)" --unit-file "$unit" --row 2 --column "$((5 + 1))" \
    --word delay_ms
# Kate: line and column from 0, the word read from the file.
split_into items "$(expand '--from-zero --unit-file "%{Document:FilePath}" --row %{Document:Cursor:Line} --column %{Document:Cursor:Column} --word-from-file' \
    "%{Document:FilePath}=$unit" '%{Document:Cursor:Line}=1' '%{Document:Cursor:Column}=5')"
run Kate "$(wanted 2 6 delay_ms)" "${items[@]}"
# Geany: %d the file's folder, %f its name, %l the line, %p the project's folder.
split_into items "$(expand 'kestrix --unit-file "%d/%f" --row %l --column 1 --project-file "%p"' \
    "%d=$project/src" '%f=main file.c' '%l=2' "%p=$project")"
run Geany "$(wanted 2 1 "" "$project")" "${items[@]:1}"
# Qt Creator.
split_into items "$(expand '--unit-file "%{CurrentDocument:FilePath}" --row %{CurrentDocument:Row} --column %{CurrentDocument:Column} --word "%{CurrentDocument:Selection}"' \
    "%{CurrentDocument:FilePath}=$unit" '%{CurrentDocument:Row}=2' \
    '%{CurrentDocument:Column}=6' "%{CurrentDocument:Selection}=$selection")"
run "Qt Creator" "$(wanted 2 6 "$selection")" "${items[@]}"
# Eclipse: no line variable.
split_into items "$(expand '--unit-file "${resource_loc}" --row 1 --column 1 --word "${selected_text}"' \
    "\${resource_loc}=$unit" "\${selected_text}=$selection")"
run Eclipse "$(wanted 1 1 "$selection")" "${items[@]}"

# Mixed with values by position: refused, nothing starts.
"$KESTRIX" --row 2 "$unit" >"$WORK/mixed.out" 2>&1 && fail "mixed values were taken"
grep -q 'a value by position among values by name' "$WORK/mixed.out" ||
    fail "not said: $(cat "$WORK/mixed.out")"
echo "PASS"
