#!/usr/bin/env bash
# One program per user and data when its folders are removed while it runs, as a user who resets
# it removes them: a start from the menu a moment later hands over to the running program, which
# took its locks back, also when the user's inotify watches are used up; a start at the very
# moment of the removal, or while the program is held up, leaves one program too, whichever of the
# two runs on; and the history the user removed never comes back. A history's folder emptied
# rather than removed, with a start at once, leaves one program for starts with other settings
# too. The real program, on a display with a window manager of its own
# (scripts/with-display.sh --window-manager), with the history on.
# Usage: instance_reset_end_to_end.sh <program>
set -euo pipefail

program=$1
source "$(dirname "$0")/instance_common.sh"

echo "a reset while the program runs (both its folders removed, then a start from the menu) leaves one program, and what the user removed does not come back"
# What the reset removes, and the history the program keeps after it: only what was copied since.
reset_folders() { rm -rf "$XDG_CONFIG_HOME/vellomira" "$XDG_DATA_HOME/app.vellomira"; }
# The settings as a user who reset the program sets them again, for a start that runs to keep
# the history.
settings_again() {
    mkdir -p "$(dirname "$defaults")"
    printf '{"vellomira.onboarding.completed": true, "vellomira.features.clipboard-history.enabled": true}\n' \
        >"$defaults"
}
only_in_history() {
    /usr/bin/python3 -c 'import json,sys; print("\n".join(i["text"] for i in json.load(open(sys.argv[1]))["items"]))' \
        "$index" 2>/dev/null | cmp -s - <(printf '%s\n' "$1")
}
# $1: how the program runs, for the messages. The program takes its lock back by itself; a user
# starts it again a moment later, from the menu (a reopen).
resets_leave_one_program() {
    local round socket
    for round in 1 2 3 4; do
        copy "antes del reinicio $round, $1"
        socket=$(head -n1 "$data_lock")
        reset_folders
        within 120 program_ready || fail "the program did not take its lock back after reset $round ($1)"
        [[ $(head -n1 "$data_lock") == "$socket" && -S $socket ]] ||
            fail "after reset $round the program takes requests at $(head -n1 "$data_lock"), not $socket ($1)"
        second_start
        [[ $status == 0 && ! -s $work/second.log ]] ||
            fail "the start after reset $round ended with $status: $(cat "$work/second.log") ($1)"
        alive "$app" || fail "the program ended at reset $round ($1)"
        within 120 bash -c "[[ -n \$(windows_found --onlyvisible --pid $app --name '^Vellomira\$') ]]" ||
            fail "the reopen after reset $round did not reach the program ($1)"
        [[ ! -e $index ]] || fail "the history came back after reset $round: $(cat "$index") ($1)"
        copy "después del reinicio $round, $1"
        only_in_history "después del reinicio $round, $1" ||
            fail "after reset $round the history holds: $(cat "$index") ($1)"
    done
    echo "  4 of 4 resets ($1): one program, the history not back, the next copy kept"
}
# The history's folder emptied, the folder left (`rm -rf folder/*`), and a start from the menu at
# once: that start makes a new lock file there, finds the settings' lock held and hands over. The
# program takes the new file, so that a start with settings of its own, which shares the history
# and nothing else, hands over to it too rather than run beside it on the same history.
emptying_leaves_one_program() {
    local round socket
    for round in 1 2 3; do
        socket=$(head -n1 "$settings_lock")
        rm -rf "$XDG_DATA_HOME/app.vellomira/"*
        second_start
        [[ $status == 0 && ! -s $work/second.log ]] ||
            fail "the start after emptying $round ended with $status: $(cat "$work/second.log") ($1)"
        within 120 bash -c "[[ \$(head -n1 '$data_lock' 2>/dev/null) == '$socket' ]]" ||
            fail "the program did not take the lock file made anew after emptying $round ($1)"
        second_start_in XDG_CONFIG_HOME="$work/other-settings" --
        [[ $status == 0 && ! -s $work/second.log ]] ||
            fail "the start with other settings after emptying $round ended with $status: $(cat "$work/second.log") ($1)"
        alive "$app" || fail "the program ended at emptying $round ($1)"
    done
    echo "  3 of 3 emptyings with a start at once ($1): a start with other settings handed over"
}
start_first
resets_leave_one_program "with inotify"
emptying_leaves_one_program "with inotify"
stop_first
# A user whose inotify watches are all taken by other programs (an editor, a sync tool): the
# program looks at its files every two seconds instead. In a user namespace whose watches are
# none, so that other programs' are left alone.
if unshare --user --map-root-user true 2>/dev/null; then
    settings_again
    unshare --user --map-root-user sh -c 'echo 0 >/proc/sys/user/max_inotify_watches && exec "$0" --login-item' \
        "$program" >>"$work/program.log" 2>&1 &
    app=$!
    pids+=("$app")
    resets_leave_one_program "with the user's inotify watches used up"
    emptying_leaves_one_program "with the user's inotify watches used up"
    stop_first
fi

echo "a start made at the very moment of a reset, before the program takes its lock back, still leaves one program"
# Whichever takes the new lock first is the program: the running one, and the start hands over,
# or the start, and the running one ends, writing nothing into the new folders.
settings_again
start_first
handed_over=0
took_over=0
for round in 1 2 3 4; do
    copy "antes del reinicio a la vez $round"
    reset_folders
    settings_again
    "$program" --login-item >>"$work/program.log" 2>&1 &
    next=$!
    pids+=("$next")
    within 120 bash -c "! kill -0 $next 2>/dev/null || ! kill -0 $app 2>/dev/null" ||
        fail "after reset $round both the program and the start run"
    if alive "$app"; then
        wait "$next" || fail "the start at reset $round ended with $?"
        handed_over=$((handed_over + 1))
    else
        wait "$app" || fail "the program that lost its lock at reset $round ended with $?"
        grep -q "otro inicio de Vellomira tomó" "$work/program.log" ||
            fail "the program that lost its lock at reset $round did not say why"
        app=$next
        took_over=$((took_over + 1))
    fi
    [[ ! -e $index ]] || fail "the history came back at reset $round: $(cat "$index")"
    copy "después del reinicio a la vez $round"
    only_in_history "después del reinicio a la vez $round" ||
        fail "after reset $round the history holds: $(cat "$index")"
done
echo "  4 of 4 resets with a start at once: one program ($handed_over starts handed over, $took_over took over)"
stop_first

echo "a program held up through a reset finds a start in its place, and ends without writing in the new folders"
# Stopped while the folders go and a start runs: the start is the program then, and the one held
# up, going on again, finds its lock taken and ends.
settings_again
start_first
for round in 1 2; do
    copy "antes del reinicio con el programa detenido $round"
    kill -STOP "$app"
    reset_folders
    settings_again
    "$program" --login-item >>"$work/program.log" 2>&1 &
    next=$!
    pids+=("$next")
    copy "del nuevo programa $round"
    kill -CONT "$app"
    within 120 bash -c "! kill -0 $app 2>/dev/null" || fail "the program held up through reset $round did not end"
    wait "$app" || fail "the program held up through reset $round ended with $?"
    grep -q "otro inicio de Vellomira tomó" "$work/program.log" ||
        fail "the program held up through reset $round did not say why it ended"
    app=$next
    alive "$app" || fail "the start that took over at reset $round ended"
    copy "después del reinicio con el programa detenido $round"
    printf '%s\n' "después del reinicio con el programa detenido $round" "del nuevo programa $round" |
        cmp -s - <(/usr/bin/python3 -c 'import json,sys; print("\n".join(i["text"] for i in json.load(open(sys.argv[1]))["items"]))' "$index") ||
        fail "after reset $round with the program held up the history holds: $(cat "$index")"
    second_start
    [[ $status == 0 ]] || fail "a start after reset $round with the program held up ended with $status"
done
echo "  2 of 2 resets with the program held up: the start ran on, the held-up program ended, nothing of its history came back"
stop_first

echo "1 passed, 0 failed"
