#!/usr/bin/env bash
# The real program beside a large applications folder that keeps changing, as package installs,
# Flatpak and Snap updates change them: copies made meanwhile in a window whose entry is in
# that folder are all kept, named by the entry, and SIGTERM ends the program at once while the
# folder is being read anew; with the user's watches used up, an application installed while the
# program runs is still found. Runs on a display with a window manager of its own
# (scripts/with-display.sh --window-manager). Usage: entries_end_to_end.sh <program>
set -euo pipefail

program=$1
source "$(dirname "$0")/end_to_end_common.sh"
command -v wish >/dev/null || fail "missing wish (scripts/deps.sh test installs it)"

entries=20000
copies=14
system="$work/system"
applications="$system/share/applications"
export XDG_DATA_DIRS="$system/share"

# Entries as an installed system has them, one a file, written by one process.
write_entries() {
    mkdir -p "$1"
    awk -v dir="$1" -v count="$entries" 'BEGIN {
        for (i = 0; i < count; i++) {
            file = dir "/paquete-" i ".desktop"
            printf "[Desktop Entry]\nType=Application\nName=Paquete %d\nExec=sh\n", i > file
            printf "Icon=paquete-%d\nStartupWMClass=Paquete%d\nCategories=Utility;\n", i, i > file
            close(file)
        }
    }'
}
write_entries "$applications"
write_tk_notes_entry "$applications"

mkdir -p "$(dirname "$defaults")"
cat >"$defaults" <<'EOF2'
{
    "vellomira.onboarding.completed": true,
    "vellomira.features.clipboard-history.enabled": true
}
EOF2
# The program says when it has its index of the entries: until then, and on a busy machine that
# takes seconds at this size, a window is named by its class.
export QT_LOGGING_RULES="$QT_LOGGING_RULES;vellomira.desktop-entries.debug=true"
start_program --login-item
within 120 program_ready || fail "the program did not finish starting"

# Opens a Tk window of the class $1, with the first letter capital (its application's name
# as Tk gives it), titled "$1-origen", and makes it the active one: the window copies are made
# in.
open_tk_window() {
    cat >"$work/$1.tcl" <<EOF2
wm title . "$1-origen"
wm geometry . 300x150+20+20
text .t -width 30 -height 6
pack .t -fill both -expand 1
focus .t
EOF2
    start_held "$1" wish "$work/$1.tcl" -name "$1"
    within 120 window_shown "$1-origen" || fail "the Tk window did not show: $(cat "$work/$1.log")"
    xdotool windowactivate --sync "$(window_named "$1-origen")"
}
# Kept in front.
open_tk_window notas

# Packages installed and removed all along, a few a second, as a package manager writes them.
touch "$work/changing"
(
    i=0
    while [[ -e $work/changing ]]; do
        i=$((i + 1))
        entry="$applications/instalado-$((i % 50)).desktop"
        printf '[Desktop Entry]\nType=Application\nName=Instalado %d\nExec=sh\n' "$i" >"$entry.new"
        mv "$entry.new" "$entry"
        rm -f "$applications/instalado-$(((i + 25) % 50)).desktop"
        sleep 0.2
    done
) &
pids+=("$!")

within 300 grep -q "^vellomira.desktop-entries: index of " "$work/program.log" ||
    fail "the program never had its index of the entries"

echo "copies made while the folder changes are all kept, and named by the window's entry"
# Each copy stays on the clipboard for two seconds, four times the history's look at it, before
# the next takes its place: a program that does not hold its main thread sees each one.
for n in $(seq "$copies"); do
    printf 'copia-%d' "$n" | xclip -selection clipboard 2>/dev/null || fail "xclip could not take the clipboard"
    sleep 2
done
rm -f "$work/changing"
kept() {
    /usr/bin/python3 - "$index" "$copies" <<'EOF2'
import json, sys
try:
    items = json.load(open(sys.argv[1], encoding="utf-8"))["items"]
except (OSError, ValueError, KeyError):
    sys.exit(1)
texts = {item.get("text") for item in items}
sys.exit(0 if all(f"copia-{n}" in texts for n in range(1, int(sys.argv[2]) + 1)) else 1)
EOF2
}
if ! within 120 kept; then
    fail "copies lost: $(/usr/bin/python3 -c 'import json, sys
texts = {i.get("text") for i in json.load(open(sys.argv[1]))["items"]}
print(" ".join(f"copia-{n}" for n in range(1, int(sys.argv[2]) + 1) if f"copia-{n}" not in texts))' "$index" "$copies")"
fi
last_source=$(/usr/bin/python3 -c 'import json, sys
items = json.load(open(sys.argv[1]))["items"]
print(next(i.get("sourceName") for i in items if i.get("text") == sys.argv[2]))' "$index" "copia-$copies")
[[ $last_source == "Notas en Tk" ]] || fail "the last copy came from \"$last_source\", not from its window's entry"
echo "  $copies of $copies kept, the last from \"$last_source\""

echo "SIGTERM ends the program at once while the folder is read anew"
# A folder of new files in the old one's place is read again whole.
write_entries "$system/share/applications.new"
mv "$applications" "$system/share/applications.old"
mv "$system/share/applications.new" "$applications"
printf 'copia-final' | xclip -selection clipboard 2>/dev/null || fail "xclip could not take the clipboard"
sleep 0.5
signalled=$(date +%s%N)
kill -TERM "$app"
# Ended at once when it reads the folder off its main thread; twenty seconds were not enough when
# it read it on its main thread.
within 15 bash -c "! kill -0 $app 2>/dev/null" || fail "the program did not end within 15 s of SIGTERM"
wait "$app" || fail "the program ended with status $?"
echo "  ended $((($(date +%s%N) - signalled) / 1000000)) ms after SIGTERM"

echo "an application installed while the user's watches are used up gets its name within 25 s"
# The name of the application the history gives the copy of $1 it kept.
source_of() {
    /usr/bin/python3 -c 'import json, sys
items = json.load(open(sys.argv[1]))["items"]
print(next(i.get("sourceName") for i in items if i.get("text") == sys.argv[2]))' "$index" "$1"
}
if ! unshare --user --map-root-user true 2>/dev/null; then
    # The watches are counted per user: used up outside a namespace of its own, they would be
    # used up for every test beside this one.
    echo "  no user namespace can be made here: skipped"
else
    mark=$(log_mark)
    TMPDIR="$work" unshare --user --map-root-user \
        /usr/bin/python3 "$(dirname "$0")/watches_used_up.py" "$program" --login-item \
        >>"$work/program.log" 2>&1 &
    app=$!
    pids+=("$app")
    within 120 program_ready || fail "the program did not finish starting with the watches used up"
    within 300 bash -c "tail -n +$((mark + 1)) '$work/program.log' | grep -q '^vellomira.desktop-entries: index of '" ||
        fail "the program never had its index of the entries"
    tail -n +"$((mark + 1))" "$work/program.log" | grep -q "^watches_used_up: .* held" ||
        fail "the watches were not used up"
    tail -n +"$((mark + 1))" "$work/program.log" |
        grep -q "^vellomira.desktop-entries: .* cannot be watched (No space left on device)" ||
        fail "the program watched its folders although the watches were used up"
    open_tk_window apuntes
    copy "apunte-antes"
    [[ $(source_of apunte-antes) == Apuntes ]] ||
        fail "a copy before the install came from \"$(source_of apunte-antes)\", not from the window's class"

    # Installed as a package manager writes it; the index has one entry more once it is read.
    # Only this program's lines count, and of those only the ones after the install: the first
    # program's index had that many entries too at times, as packages came and went.
    before=$(tail -n +"$((mark + 1))" "$work/program.log" |
        sed -n 's/^vellomira\.desktop-entries: index of \([0-9]*\) entries$/\1/p' | tail -n 1)
    installing=$(log_mark)
    printf '[Desktop Entry]\nType=Application\nName=Cuaderno de apuntes\nExec=wish\nStartupWMClass=Apuntes\n' \
        >"$applications/apuntes-tk.desktop.new"
    mv "$applications/apuntes-tk.desktop.new" "$applications/apuntes-tk.desktop"
    installed=$(date +%s%N)
    within 25 bash -c "tail -n +$((installing + 1)) '$work/program.log' | grep -qx 'vellomira.desktop-entries: index of $((before + 1)) entries'" ||
        fail "no index with the application installed within 25 s"
    echo "  the index had it $((($(date +%s%N) - installed) / 1000000)) ms after the install"
    copy "apunte-despues"
    [[ $(source_of apunte-despues) == "Cuaderno de apuntes" ]] ||
        fail "a copy after the install came from \"$(source_of apunte-despues)\", not from the installed application"
    echo "  a copy after it came from \"$(source_of apunte-despues)\""
    stop_program "with the watches used up"
fi

echo "1 passed, 0 failed"
