#!/usr/bin/env bash
# Copied files by the hundred thousand in the built program, for real: a list of 100,000 files
# taken from xclip is kept in a few files of about its size, the panel puts it back on the
# clipboard whole, a list of files of two kinds opens in one start of each kind's application,
# and SIGTERM ends the program at once while a chosen list is read (also one
# kept a file per copied file, as earlier versions kept it) and while a list of 50 MB is taken.
# Runs under scripts/with-display.sh --window-manager.
# Usage: file_list_end_to_end.sh <program>
set -euo pipefail

program=$1
source "$(dirname "$0")/../end_to_end_common.sh"
mkdir -p "$(dirname "$defaults")"
printf '{"vellomira.onboarding.completed": true, "vellomira.features.clipboard-history.enabled": true, "vellomira.features.clipboard-history.chooseAction": "copy"}\n' \
    >"$defaults"
history=$(dirname "$index")

# A file manager's list of $1 files, one URI a line as RFC 2483 ends them.
file_list() {
    awk -v count="$1" 'BEGIN {
        for (i = 0; i < count; i++) printf "file:///home/ana/Documentos/informe-%d.pdf\r\n", i
    }'
}
panel_shown() { xdotool search --onlyvisible --name '^Historial del portapapeles$' >/dev/null 2>&1; }
panel_active() { [[ $(xdotool getactivewindow getwindowname 2>/dev/null) == "Historial del portapapeles" ]]; }
# The hot key opens the panel and $1 is searched for in place of the search the panel kept
# (Ctrl+F gives the field the keyboard with its text selected, wherever the keyboard was).
search_for() {
    xdotool key super+alt+v
    within 120 panel_shown || fail "the hot key did not show the panel"
    within 120 panel_active || fail "the panel did not take the keyboard"
    xdotool key ctrl+f
    xdotool type --delay 60 "$1"
}
# A search leaves the list of files alone, and Return chooses it.
choose_the_files() {
    search_for "informe"
    xdotool key Return
}
# SIGTERM, and the program must be gone within $1 seconds, having ended cleanly.
ends_at_sigterm_within() {
    local signalled
    signalled=$(date +%s%N)
    kill -TERM "$app"
    within "$1" bash -c "! kill -0 $app 2>/dev/null" ||
        fail "the program did not end within $1 s of SIGTERM $2"
    wait "$app" || fail "the program ended with status $? at SIGTERM $2"
    echo "  ended $((($(date +%s%N) - signalled) / 1000000)) ms after SIGTERM $2"
}

# Two stand-in applications, the desktop's defaults for PDF and for plain text, each writing a
# line with the number of files it was started with: there before the program starts, as a
# desktop's own applications are.
mkdir -p "$XDG_DATA_HOME/applications" "$work/doble"
for kind in pdf:application/pdf txt:text/plain; do
    type=${kind#*:}
    kind=${kind%%:*}
    printf '#!/bin/sh\necho "$#" >>"%s"\n' "$work/started-$kind" >"$work/abre-$kind"
    chmod +x "$work/abre-$kind"
    printf '[Desktop Entry]\nType=Application\nName=Abre %s\nExec=%s %%F\nMimeType=%s;\n' \
        "$kind" "$work/abre-$kind" "$type" >"$XDG_DATA_HOME/applications/abre-$kind.desktop"
done
printf '[Default Applications]\napplication/pdf=abre-pdf.desktop\ntext/plain=abre-txt.desktop\n' \
    >"$XDG_CONFIG_HOME/mimeapps.list"

start_program --login-item
within 120 program_ready || fail "the program did not finish starting"

echo "opening a list of files of two kinds starts each kind's application once, with all of its files"
for ((i = 0; i < 300; i++)); do
    if ((i % 3)); then printf '%%PDF-1.4\n' >"$work/doble/doble-$i.pdf"; else echo hola >"$work/doble/doble-$i.txt"; fi
done
(cd "$work/doble" && printf "file://$work/doble/%s\r\n" *) >"$work/two-kinds"
xclip -selection clipboard -t text/uri-list -i "$work/two-kinds" 2>/dev/null ||
    fail "xclip could not take the clipboard"
within 300 grep -qs '"fileCount":{"_0":300}' "$index" || fail "the list of two kinds never reached the history"
search_for "doble"
xdotool key ctrl+o
started() { cat "$work/started-pdf" "$work/started-txt" 2>/dev/null | awk '{ sum += $1 } END { print sum + 0 }'; }
within 120 bash -c "[[ \$(cat '$work/started-pdf' '$work/started-txt' 2>/dev/null | awk '{ s += \$1 } END { print s + 0 }') == 300 ]]" ||
    fail "the applications were given $(started) of the 300 files"
for kind in pdf txt; do
    [[ $(wc -l <"$work/started-$kind") == 1 ]] ||
        fail "the $kind application was started $(wc -l <"$work/started-$kind") times, not once"
done
[[ $(cat "$work/started-pdf") == 200 && $(cat "$work/started-txt") == 100 ]] ||
    fail "the applications were given $(cat "$work/started-pdf") and $(cat "$work/started-txt") files"
xdotool key Escape
within 120 bash -c "! xdotool search --onlyvisible --name '^Historial del portapapeles$'" ||
    fail "the panel did not close"

echo "a list of 100,000 files is kept in a few files of about its size"
file_list 100000 >"$work/list"
list_bytes=$(stat -c %s "$work/list")
xclip -selection clipboard -t text/uri-list -i "$work/list" 2>/dev/null ||
    fail "xclip could not take the clipboard"
within 300 grep -qs '"fileCount":{"_0":100000}' "$index" || fail "the list never reached the history on disk"
files=$(find "$history" -type f | wc -l)
bytes=$(find "$history" -type f -printf '%s\n' | awk '{ sum += $1 } END { print sum }')
echo "  $files files and $bytes bytes on disk for a list of $list_bytes bytes"
((files <= 5)) || fail "the history keeps $files files for one list"
((bytes < 3 * list_bytes)) || fail "the history takes $bytes bytes for a list of $list_bytes"

echo "choosing it puts the whole list back on the clipboard"
copy "otra cosa"
choose_the_files
within 120 bash -c "xclip -o -selection clipboard -t text/uri-list 2>/dev/null | cmp -s - '$work/list'" ||
    fail "the list on the clipboard is not the one copied"

echo "SIGTERM ends the program at once while a chosen list is read"
copy "otra cosa más"
choose_the_files
ends_at_sigterm_within 15 "after choosing"

echo "SIGTERM ends the program at once while an entry kept a file per copied file is read"
# As earlier versions kept a run of 100,000 copied files: an item and a payload file for each.
/usr/bin/python3 - "$index" "$history" <<'PY' || fail "the list could not be stored as earlier versions kept it"
import json, os, sys
index_path, history = sys.argv[1], sys.argv[2]
with open(index_path) as f:
    index = json.load(f)
def entries(value):
    if isinstance(value, dict):
        if "pasteboardTypes" in value and "id" in value:
            yield value
        for inner in value.values():
            yield from entries(inner)
    elif isinstance(value, list):
        for inner in value:
            yield from entries(inner)
entry = next(e for e in entries(index) if '"fileCount"' in json.dumps(e.get("detail")))
folder = os.path.join(history, "items", entry["id"])
for name in os.listdir(folder):
    os.remove(os.path.join(folder, name))
count = 100000
entry["pasteboardTypes"] = [["public.file-url"]] * count
for i in range(count):
    path = os.path.join(folder, "%d.bin" % i)
    with open(os.open(path, os.O_WRONLY | os.O_CREAT, 0o600), "w") as f:
        f.write("file:///home/ana/Documentos/informe-%d.pdf" % i)
with open(index_path, "w") as f:
    json.dump(index, f)
PY
start_program --login-item
within 120 program_ready || fail "the program did not finish starting"
choose_the_files
ends_at_sigterm_within 15 "while an entry kept a file per copied file is read"

echo "SIGTERM ends the program at once while a list of 50 MB is taken"
file_list 1050000 >"$work/large"
# While the list comes over from xclip, while it is read into items, and while it is kept.
for moment in 0.5 1.5 3; do
    start_program --login-item
    within 120 program_ready || fail "the program did not finish starting"
    xclip -selection clipboard -t text/uri-list -i "$work/large" 2>/dev/null ||
        fail "xclip could not take the clipboard"
    sleep "$moment"
    ends_at_sigterm_within 15 "$moment s into taking a list"
done

echo "1 passed, 0 failed"
