# The host commands as a user works them: a folder holding an IDE's tools.ini (its own LF
# format, three tools); import them through the open-file dialog (typed, as keys), then
# install Kestrix into that IDE: the backup exists, the file keeps LF line ends, Kestrix is
# in the first free slot, and the success message shows.
# With KESTRIX_SHOTS set to a folder, a picture of the window after the import goes there.
source "$(dirname "$0")/lib.sh"
start_xvfb
IDE=$WORK/ide
mkdir -p "$IDE"
touch "$IDE/zarvo-ide.exe"
printf '%s\n' '[Tools]' 'Count=5' \
    'File0=/bin/true' 'Parameters0="%HEX_FILE_NAME"' 'ShortCut0=0' 'Name0=Flasher' \
    'File1=/bin/echo' 'Parameters1=%ROW %COLUMN' 'ShortCut1=0' 'Name1=Echo' \
    'File2=' 'Parameters2=' 'ShortCut2=0' 'Name2=' \
    'File3=/opt/missing/tool' 'Parameters3=' 'ShortCut3=0' 'Name3=Missing' \
    'File4=' 'Parameters4=' 'ShortCut4=0' 'Name4=' >"$IDE/tools.ini"
printf '%s\r\n' '[Options]' 'DisplayHighlighter=0' >"$APP/Kestrix.ini"

open_configuration

click_at "$CONFIG" $((728 + DX + 97)) $((207 + DY + 12)) # Add Tools From zarvo Compiler...
choose_file "$IDE/zarvo-ide.exe"
sleep 0.5
shot configuration-window-after-import

click_at "$CONFIG" $((728 + DX + 97)) $((266 + DY + 12)) # Self Add To zarvo Compiler...
answer_message # "This will install ..." Yes
choose_file "$IDE/zarvo-ide.exe"
answer_message # the backup
answer_message # installed as tool number 3
python3 "$(dirname "$0")/close_window.py" "$CONFIG_ID"
wait_for_exit 5

ini=$(tr -d '\r' <"$APP/Kestrix.ini")
grep -qx 'Count=3' <<<"$ini" || fail "expected three imported tools: $ini"
grep -qx 'ToolName_1=Echo' <<<"$ini" || fail "Echo is not the second tool: $ini"
grep -qx 'ToolArguments_1=%ROW %COLUMN' <<<"$ini" || fail "arguments: $ini"
grep -qx 'ToolName_2=Missing' <<<"$ini" || fail "Missing is not the third tool: $ini"

backups=("$IDE"/tools_*.ini)
[ -f "${backups[0]}" ] || fail "no backup in $(ls "$IDE")"
grep -q 'Name0=Flasher' "${backups[0]}" || fail "the backup is not the old file"
grep -q $'\r' "$IDE/tools.ini" && fail "tools.ini has CR LF line ends"
grep -qx "File2=$KESTRIX" "$IDE/tools.ini" || fail "Kestrix is not in slot 2: $(cat "$IDE/tools.ini")"
grep -qx 'Name2=Kestrix' "$IDE/tools.ini" || fail "name"
grep -qx 'File0=/bin/true' "$IDE/tools.ini" || fail "slot 0 changed"
grep -q '^Parameters2="%HEX_FILE_NAME" "%UNIT_FILE_NAME" .*" %WORD_AT_CURSOR" Dummy$' \
    "$IDE/tools.ini" || fail "parameters"
echo "ok"
