#!/usr/bin/env bash
# The program's windows open on screen, title bar included, whatever place they kept: the history
# panel with a frame kept at another scale, larger than the screen, or on a monitor that is gone,
# its preview beside it, the main window closed where no screen is, and the main window left open
# on a screen made smaller (xrandr). Read from the window manager with xdotool and xprop. Runs
# under scripts/with-display.sh --window-manager.
# Usage: window_placement_end_to_end.sh <program>
set -euo pipefail

program=$1
source "$(dirname "$0")/end_to_end_common.sh"
mkdir -p "$XDG_CONFIG_HOME/vellomira"
command -v xprop >/dev/null || fail "missing xprop (scripts/deps.sh test installs it)"

# Onboarded, the clipboard history on, and the history panel's frame as a window system keeps it.
write_defaults() {
    printf '{"vellomira.onboarding.completed": true, "vellomira.features.clipboard-history.enabled": true, "NSWindow Frame ClipboardHistoryPanel": "%s"}\n' \
        "$1" >"$defaults"
}

read -r screen_width screen_height < <(xdotool getdisplaygeometry)

# Where the window is on the screen (xwininfo's absolute corner; xdotool adds the frame's offset
# to it under a reparenting window manager) and its size.
geometry_of() {
    xwininfo -id "$1" | awk '/Absolute upper-left X/ {x = $NF} /Absolute upper-left Y/ {y = $NF}
        /Width:/ {w = $NF} /Height:/ {h = $NF} END {print x, y, w, h}'
}
# The window and its decoration (the window manager's _NET_FRAME_EXTENTS) lie on the screen.
on_screen() {
    local X Y WIDTH HEIGHT left right top bottom
    read -r X Y WIDTH HEIGHT < <(geometry_of "$1")
    read -r left right top bottom < <(xprop -id "$1" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
    [[ -n $bottom ]] || return 1
    ((X - left >= 0 && Y - top >= 0 && X + WIDTH + right <= screen_width &&
        Y + HEIGHT + bottom <= screen_height))
}
export -f on_screen geometry_of
export screen_width screen_height
where() {
    echo "at $(geometry_of "$1")"
    xprop -id "$1" _NET_FRAME_EXTENTS
}
# Every window of the program that shows, by name.
check_all_on_screen() {
    local window
    for window in $(windows_found --onlyvisible --pid "$app"); do
        on_screen "$window" || fail "$(xdotool getwindowname "$window") is off screen: $(where "$window")"
    done
}
open_panel() {
    xdotool key super+alt+v
    within 120 window_shown "Historial del portapapeles" ||
        fail "the hot key did not show the panel"
    panel=$(window_named "Historial del portapapeles")
    # Once the window manager has framed it.
    within 120 bash -c "xprop -id $panel _NET_FRAME_EXTENTS | grep -q =" || fail "the panel was not framed"
    # The keys that follow go to the window that has the keyboard.
    within 120 bash -c '[[ $(xdotool getactivewindow getwindowname 2>/dev/null) == "Historial del portapapeles" ]]' ||
        fail "the panel did not take the keyboard"
}
# A second start opens the main window; it must be on screen, framed.
open_main_window() {
    local status=0
    "$program" >>"$work/program.log" 2>&1 || status=$?
    ((status == 0)) || fail "a second start ended with $status"
    within 120 window_shown Vellomira ||
        fail "a second start did not open the window"
    main=$(window_named Vellomira)
    within 120 bash -c "xprop -id $main _NET_FRAME_EXTENTS | grep -q =" || fail "the window was not framed"
    within 120 on_screen "$main" || fail "the main window is off screen: $(where "$main")"
}

echo "at twice the scale, a frame kept at the first: larger than the screen, its top above it"
write_defaults "100 100 780 520 0 0 $screen_width $screen_height "
QT_SCALE_FACTOR=2 start_program --login-item
copy "una nota"
open_panel
within 120 on_screen "$panel" || fail "the panel is off screen: $(where "$panel")"
echo "its preview beside it"
xdotool key space
within 120 bash -c '(( $(windows_found --onlyvisible --pid '"$app"' | wc -l) >= 2 ))' ||
    fail "the preview did not show"
check_all_on_screen
stop_program

echo "a frame kept on a monitor that is gone"
write_defaults "3000 200 780 520 1280 0 1920 1080 "
start_program --login-item
# Once a copy reaches the history, the utility runs and its hot key is registered.
copy "otra nota"
open_panel
within 120 on_screen "$panel" || fail "the panel is off screen: $(where "$panel")"

echo "the main window closed where no screen is opens on this one"
open_main_window
# The window manager keeps a corner of it on screen.
xdotool windowmove "$main" $((screen_width + 400)) -300 || fail "xdotool could not move the main window"
within 120 bash -c '! on_screen '"$main" || fail "the window manager did not move the window: $(where "$main")"
xdotool windowactivate --sync "$main" || fail "xdotool could not activate the main window: $(where "$main")"
xdotool key ctrl+w || fail "xdotool could not type ctrl+w"
within 120 window_hidden Vellomira ||
    fail "the main window did not close"
open_main_window

echo "the main window left open on a screen made smaller comes back at a second start"
command -v xrandr >/dev/null || fail "missing xrandr (scripts/deps.sh test installs it)"
# Against the right and bottom edges of the screen, whole.
read -r left right top bottom < <(xprop -id "$main" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
read -r _ _ main_width main_height < <(geometry_of "$main")
xdotool windowmove "$main" $((screen_width - main_width - left - right)) \
    $((screen_height - main_height - top - bottom))
within 120 on_screen "$main" || fail "the window did not go to the screen's corner: $(where "$main")"
# Xvfb's one output takes a smaller mode added to it, and its screen shrinks to that size (a
# screen never grows past the size Xvfb started with).
smaller_width=$((screen_width - main_width / 2)) smaller_height=$((screen_height - main_height / 2))
mode="${smaller_width}x${smaller_height}"
output=$(xrandr | awk '/ connected/ {print $1; exit}')
xrandr --newmode "$mode" 0 "$smaller_width" "$smaller_width" "$smaller_width" "$smaller_width" \
    "$smaller_height" "$smaller_height" "$smaller_height" "$smaller_height"
xrandr --addmode "$output" "$mode"
xrandr --output "$output" --mode "$mode"
[[ $(xdotool getdisplaygeometry) == "$smaller_width $smaller_height" ]] ||
    fail "the screen is $(xdotool getdisplaygeometry), not $mode"
screen_width=$smaller_width screen_height=$smaller_height
# The window manager has taken the new size once its work area is the smaller screen.
workarea_shrunk() { xprop -root _NET_WORKAREA | grep -q "= 0, 0, $screen_width, $screen_height"; }
within 120 workarea_shrunk || fail "the window manager kept $(xprop -root _NET_WORKAREA)"
# Half of it lies past the new edges (the window manager keeps only a part of it on screen).
on_screen "$main" && fail "the window is whole on the smaller screen already: $(where "$main")"
echo "  left $(where "$main" | head -1) on a screen of $mode"
open_main_window
echo "  brought back $(where "$main" | head -1)"
stop_program

echo "1 passed, 0 failed"
