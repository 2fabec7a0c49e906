#!/usr/bin/env bash
# Paste-back from the clipboard history in the real program into terminals and text fields of
# other programs: xterm (which pastes only the primary selection from the keyboard), a VTE
# terminal (lxterminal), a Tk text with a find window kept above it and a Qt line edit, while a
# clipboard manager reads the primary selection whenever it changes hands. After each paste the
# clipboard holds the chosen entry, and the primary selection holds again what the user had
# selected. Then into the Tk text the user typed in, not its find window; again into every
# window with Ctrl and Caps Lock swapped and with Alt and Super swapped; into the Qt field with
# Num Lock on after it moved to another modifier bit; and last into the Tk text with the panel
# kept on top. Runs on a display with a window manager of its own
# (scripts/with-display.sh --window-manager).
# Usage: paste_end_to_end.sh <program> <qt text field> <primary watcher>
set -euo pipefail

program=$1
text_field=$2
watcher=$3
source "$(dirname "$0")/end_to_end_common.sh"

for tool in xterm lxterminal wish xset setxkbmap xmodmap; do
    command -v "$tool" >/dev/null || fail "missing $tool (scripts/deps.sh test installs it)"
done

panel_title='Historial del portapapeles'
running() { kill -0 "$app" 2>/dev/null; }
panel_shown() { window_shown "$panel_title"; }
panel_active() { [[ $(xdotool getactivewindow getwindowname 2>/dev/null) == "$panel_title" ]]; }
is_active() { [[ $(xdotool getactivewindow 2>/dev/null) == "$1" ]]; }

mkdir -p "$(dirname "$defaults")"
cat >"$defaults" <<'EOF2'
{
    "vellomira.onboarding.completed": true,
    "vellomira.features.clipboard-history.enabled": true,
    "vellomira.features.clipboard-history.resetAfter": "0"
}
EOF2
start_program
within 120 window_shown Vellomira ||
    fail "the program showed no window"

# The Tk program's desktop entry, found by its window class as desktops find it.
write_tk_notes_entry "$XDG_DATA_HOME/applications"

# The windows, each writing what it receives to $work/<name>.log. The terminals run `cat` with
# the line discipline's buffering and echo off, so that every byte pasted reaches the file as it
# comes, without a Return; the file is emptied before each paste, and written at its end. The Tk
# text has a find window kept above it, as editors keep their find-and-replace dialog; each tells
# what a paste brought to it, and empties itself. Both stand away from the middle of the screen,
# where the pointer rests: with the pointer over them, the panel opened over another window was
# seen to lose the keyboard at once, now and then.
export work
start_held xterm xterm -T xterm-destino -geometry 50x8+20+20 \
    -e bash -c 'stty -icanon -echo; exec cat >>"$work/xterm.out"'
start_held lxterminal lxterminal --no-remote -t lxterminal-destino --geometry=50x8 \
    -e bash -c 'stty -icanon -echo; exec cat >>"$work/lxterminal.out"'
cat >"$work/tk.tcl" <<'EOF2'
wm title . "tk-destino"
wm geometry . 300x150+420+20
text .t -width 30 -height 6
pack .t -fill both -expand 1
toplevel .buscar
wm title .buscar "buscar-tk"
wm geometry .buscar 240x40+460+60
wm transient .buscar .
entry .buscar.e
pack .buscar.e
focus .t
# Told once the paste is made: a tag after the class's binding, which reads the clipboard and
# waits for its owner for as long as a busy machine keeps it.
bindtags .t [list .t Text pegado . all]
bindtags .buscar.e [list .buscar.e Entry pegado-buscar .buscar all]
bind pegado <<Paste>> {puts "text [string trim [.t get 1.0 end]]"; flush stdout; .t delete 1.0 end}
bind pegado-buscar <<Paste>> {puts "buscar [.buscar.e get]"; flush stdout; .buscar.e delete 0 end}
EOF2
start_held tk wish "$work/tk.tcl" -name notas
QT_QPA_PLATFORM=xcb start_held qt "$text_field" qt-destino 420 300

declare -A window
for target in xterm lxterminal tk qt; do
    within 120 window_shown "$target-destino" ||
        fail "the $target window did not show: $(cat "$work/$target.log")"
    window[$target]=$(window_named "$target-destino")
done

echo "the program's window has the class its desktop entry names"
entry_class=$(sed -n 's/^StartupWMClass=//p' "$(dirname "$0")/../../data/app.vellomira.desktop.in")
own_class=$(xprop -id "$(window_named Vellomira)" WM_CLASS | sed 's/.*, "\(.*\)"$/\1/')
[[ -n $entry_class && $own_class == "$entry_class" ]] ||
    fail "the program's window class is \"$own_class\", its entry names \"$entry_class\""

echo "a copy made over xterm and over Tk is kept with their desktop entries' ids and names"
# Prints the source id and name the history keeps for a text.
source_of() {
    /usr/bin/python3 - "$index" "$1" <<'EOF2'
import json, sys
def walk(node):
    if isinstance(node, dict):
        if node.get("text") == sys.argv[2]:
            print(node.get("sourceBundleID"), "/", node.get("sourceName"))
        for value in node.values():
            walk(value)
    elif isinstance(node, list):
        for value in node:
            walk(value)
walk(json.load(open(sys.argv[1])))
EOF2
}
for target in xterm tk; do
    xdotool windowactivate --sync "${window[$target]}"
    within 120 is_active "${window[$target]}" || fail "the $target window did not come to the front"
    copy "copiado sobre $target"
done
[[ $(source_of "copiado sobre xterm") == "debian-xterm / XTerm" ]] ||
    fail "the copy over xterm is kept as from $(source_of "copiado sobre xterm")"
[[ $(source_of "copiado sobre tk") == "notas-tk / Notas en Tk" ]] ||
    fail "the copy over Tk is kept as from $(source_of "copiado sobre tk")"

# What the window $1 got: for the terminals all their file holds, for the others the last
# text they told after line $2 of their log.
arrived() {
    case $1 in
    xterm | lxterminal) cat "$work/$1.out" 2>/dev/null || true ;;
    *) tail -n "+$((${2:-0} + 1))" "$work/$1.log" | grep '^text ' | tail -1 | cut -c6- ;;
    esac
}
arrived_is() { [[ $(arrived "$1" "${3:-0}") == "$2" ]]; }
log_lines() { wc -l <"$work/$1.log"; }
primary_is() { [[ $(xclip -o -selection primary 2>/dev/null) == "$1" ]]; }

copy "primera copia"
copy "segunda copia para pegar"
copy "tercera copia"

# For a failure's message: the window with the keyboard, and whether the panel came back, as it
# does when the paste was not made.
what_the_desktop_shows() {
    printf '%s has the keyboard' "$(xdotool getactivewindow getwindowname 2>/dev/null)"
    ! panel_shown || printf ', and the panel is shown (it comes back when a paste was not made)'
}

# Opens the panel over the window $1 with the hot key, filters it by the letters $2 and chooses
# the first entry with Return.
paste_from_panel() {
    local target=$1 letters=$2
    xdotool windowactivate --sync "$target"
    within 120 is_active "$target" || fail "the window $target did not come to the front"
    xdotool key super+alt+v
    within 120 panel_shown || fail "the panel did not open over the window $target"
    # The letters go to the window that has the keyboard. The panel takes them and Return in the
    # order they come, filtering at each letter, so nothing is waited for between them.
    within 120 panel_active || fail "the panel over the window $target did not take the keyboard"
    xdotool type --delay 60 "$letters"
    xdotool key Return
}

# A clipboard manager that reads the primary selection as soon as it changes hands, the entry
# lent to xterm included: its reads must not end the lending before xterm's own.
start_held watcher "$watcher"
within 120 grep -qx ready "$work/watcher.log" || fail "the clipboard manager did not start"

user_selection="lo que el usuario seleccionó"
# Pastes "segunda copia para pegar" into every window, or those named in $2; $1 says under what
# keymap.
paste_into_every_window() {
    local keymap=$1 target since watched summary=()
    for target in ${2:-xterm lxterminal tk qt}; do
        echo "a paste from the history reaches the $target window ($keymap)"
        : >"$work/$target.out"
        since=$(log_lines "$target")
        watched=$(log_lines watcher)
        # What the user last selected somewhere, which the paste must leave as it found it.
        printf '%s' "$user_selection" | xclip -selection primary
        within 120 primary_is "$user_selection" || fail "xclip did not take the primary selection"
        paste_from_panel "${window[$target]}" segunda
        within 120 arrived_is "$target" "segunda copia para pegar" "$since" ||
            fail "the $target window got \"$(arrived "$target" "$since")\", not the chosen entry ($keymap); $(what_the_desktop_shows)"
        summary+=("$target: \"$(arrived "$target" "$since")\"")
        [[ $(xclip -o -selection clipboard) == "segunda copia para pegar" ]] ||
            fail "after the paste into $target the clipboard holds \"$(xclip -o -selection clipboard)\""
        within 120 primary_is "$user_selection" ||
            fail "after the paste into $target the primary selection holds \"$(xclip -o -selection primary 2>&1)\""
        if [[ $target == xterm ]]; then
            echo "  the clipboard manager read the entry lent to xterm $(tail -n "+$((watched + 1))" "$work/watcher.log" | grep -cx 'read segunda copia para pegar') times"
        fi
        # Emptied for the next paste, as the Tk text empties itself.
        [[ $target != qt ]] || xdotool key ctrl+a BackSpace
        running || fail "the program ended"
    done
    echo "  arrived: ${summary[*]}"
}
paste_into_every_window "the display's keymap"

# The user types in the Tk text, under its find window, then pastes there; $1 says how the panel
# is kept.
paste_into_tk_text() {
    local since
    since=$(log_lines tk)
    xdotool windowactivate --sync "${window[tk]}"
    within 120 is_active "${window[tk]}" ||
        fail "the Tk text's window did not come to the front: $(xdotool getactivewindow getwindowname) has the keyboard"
    xdotool type --delay 60 "nota: "
    paste_from_panel "${window[tk]}" primera
    within 120 arrived_is tk "nota: primera copia" "$since" ||
        fail "the paste went elsewhere ($1): $(tail -n "+$((since + 1))" "$work/tk.log"); $(what_the_desktop_shows)"
    ! tail -n "+$((since + 1))" "$work/tk.log" | grep -q '^buscar ' ||
        fail "the find window got a paste too ($1): $(tail -n "+$((since + 1))" "$work/tk.log")"
    within 120 is_active "${window[tk]}" ||
        fail "$(xdotool getactivewindow getwindowname) has the keyboard, not the Tk text's window ($1)"
    echo "  the Tk text got \"$(arrived tk "$since")\", and its window has the keyboard"
}
echo "a paste reaches the Tk text the user typed in, not the find window kept above it"
paste_into_tk_text "the panel hidden after the choice"

# Caps Lock on as an indicator of the display.
caps_lock_on() { xset q | grep -q 'Caps Lock: *on'; }
for options in ctrl:swapcaps altwin:swap_alt_win; do
    setxkbmap -layout us -option "" -option "$options" || fail "setxkbmap refused $options"
    paste_into_every_window "$options"
    ! caps_lock_on || fail "Caps Lock was left on under $options"
done
# The hot key's grab follows the bit Num Lock locks when the keymap moves it after the start.
num_lock_on() { xset q | grep -q 'Num Lock: *on'; }
xmodmap -e "clear mod2" -e "add mod3 = Num_Lock" || fail "xmodmap did not move Num Lock"
xdotool key Num_Lock
within 120 num_lock_on || fail "Num Lock did not come on"
paste_into_every_window "Num Lock on, on Mod3" qt
xdotool key Num_Lock
setxkbmap -layout us -option ""

# Kept on top, the panel keeps the keyboard after the choice: the Tk program is not in front
# then, and the paste must bring back the very window the user typed in, under the find window
# that is its topmost.
echo "with the panel kept on top, the paste brings the Tk text back, not the find window above it"
stop_program "before keeping the panel on top"
/usr/bin/python3 - "$defaults" <<'EOF2'
import json, sys
with open(sys.argv[1]) as f:
    values = json.load(f)
values["vellomira.features.clipboard-history.keepOnTop"] = "true"
with open(sys.argv[1], "w") as f:
    json.dump(values, f)
EOF2
# Started as at login, it opens no window of its own that could take the keyboard meanwhile.
start_program --login-item
within 120 program_ready || fail "the program did not start again"
paste_into_tk_text "the panel kept on top"
running || fail "the program ended"

stop_program
echo "1 passed, 0 failed"
