#!/usr/bin/env bash
# The real program killed together with its sound server's guard (`pkill -9 vellomira` matches
# both), on a display (scripts/with-display.sh --window-manager) and the test command's private
# sound server, with two stand-in applications: one with a level of 50 % kept, on an own volume
# of 60 %, one kept muted. The kill leaves them as the mixer made them, and both are closed and
# started again meanwhile, as applications are after a crash: they come back with what the server
# saved of their levels, the first at its level and the other muted. The next start applies the level once, on the own volume, and
# at no moment of it is either application heard louder than its level (the muted one not at
# all); the mixer's mute, put back by the server, can then be undone from the mixer. A guard killed alone is
# replaced, and the one that replaces it undoes everything when the program is then killed.
# Usage: mixer_kill_end_to_end.sh <program> <tone app>
set -euo pipefail

program=$1
tone_app=$2
source "$(dirname "$0")/end_to_end_common.sh"

sound_server_or_skip

# Names of their own: the server keeps the own volume set here (60 %) for the next test's
# application of the same name.
tone=org.example.Nivel
silent=org.example.Silencio
kept="$XDG_DATA_HOME/app.vellomira/sound-undo"
# Onboarded, the mixer on and its explanation accepted, the tone at 50 % and the other muted.
write_mixer_settings '{\"org.example.Silencio\":{\"muted\":true,\"percent\":100},\"org.example.Nivel\":{\"muted\":false,\"percent\":50}}'

source "$(dirname "$0")/mixer_streams_common.sh"
# The volume stays at $2 for two seconds.
volume_holds() { keeps volume_is "$1" "$2"; }

echo "two applications play; the tone's own volume is 60 %"
# Each keeps half a second queued at the server, as a media player does: on a busy machine a
# short queue runs dry, and the gaps would sound across the whole spectrum.
queued=(--buffer 0.5)
start_held tone "$tone_app" --name Nivel --id "$tone" --device speakers --amplitude 0.5 "${queued[@]}"
tone_pid=$started
within 120 grep -q ready "$work/tone.log" || fail "the tone did not play"
# Far above the tone: what the tone's changes spill over the spectrum is far below silence there.
start_held silent "$tone_app" --name Silencio --id "$silent" --device speakers --amplitude 0.5 \
    --frequency 4000 "${queued[@]}"
silent_pid=$started
within 120 grep -q ready "$work/silent.log" || fail "the other application did not play"
pactl set-sink-input-volume "$(stream_of "$tone" | awk '{print $1}')" 60%
own=39322
within 120 volume_is "$tone" "$own" || fail "the tone's own volume is not 60 %: $(describe "$tone")"

echo "the program applies the kept levels"
start
within 120 muted_is "$silent" 1 ||
    fail "the mixer did not mute the other application: $(describe "$silent")"
leveled_below() { local v; v=$(volume_of "$tone"); [[ -n $v ]] && ((v < own * 9 / 10)); }
within 120 leveled_below || fail "the level did not act on the tone: $(describe "$tone")"
sleep 1
leveled=$(volume_of "$tone")
echo "  volumes: own $own, with the level $leveled"
[[ -f $kept ]] || fail "nothing is kept for the next start"

echo "a guard killed alone is replaced"
guard=$(guard_of "$app")
[[ -n $guard ]] || fail "the program has no guard"
kill -KILL "$guard"
replaced() { local now; now=$(guard_of "$app"); [[ -n $now && $now != "$guard" ]]; }
within 10 replaced || fail "the guard was not replaced: $(ps -o pid=,stat=,comm= --ppid "$app")"
within 10 bash -c "! kill -0 $guard 2>/dev/null" || fail "the killed guard was not reaped"

echo "the program and its guard are killed together"
guard=$(guard_of "$app")
kill -KILL "$app" "$guard"
wait "$app" 2>/dev/null || true
within 30 bash -c "! kill -0 $guard 2>/dev/null" || fail "the guard did not end"
after_kill=$(volume_of "$tone")
echo "  volumes: after the kill $after_kill, $(describe "$silent")"
volume_is "$tone" "$leveled" || fail "the kill changed the tone: $(describe "$tone")"
muted_is "$silent" 1 || fail "the kill changed the other application: $(describe "$silent")"
[[ -f $kept ]] || fail "the kept list is gone with the program"

echo "the tone is closed and started again, and gets what the server saved of its level"
kill "$tone_pid"
wait "$tone_pid" 2>/dev/null || true
start_held tone-again "$tone_app" --name Nivel --id "$tone" --device speakers --amplitude 0.5 \
    --buffer 0.5
within 120 grep -q ready "$work/tone-again.log" || fail "the tone did not play again"
within 120 volume_is "$tone" "$leveled" ||
    fail "the server did not give it its level: $(describe "$tone")"

echo "the muted application is closed and started again, and gets the mixer's mute back"
kill "$silent_pid"
wait "$silent_pid" 2>/dev/null || true
start_held silent-again "$tone_app" --name Silencio --id "$silent" --device speakers \
    --amplitude 0.5 --frequency 4000 "${queued[@]}"
within 120 grep -q ready "$work/silent-again.log" || fail "the other application did not play again"
within 120 muted_is "$silent" 1 ||
    fail "the server did not give it the mixer's mute: $(describe "$silent")"

echo "the next start applies the level once, on the own volume, and never more"
start_recording speakers
start
within 120 muted_is "$silent" 1 ||
    fail "the mixer's mute is not back: $(describe "$silent")"
within 120 volume_is "$tone" "$leveled" || fail "the level acted again: $(describe "$tone")"
volume_holds "$tone" "$leveled" || fail "the level acted again: $(describe "$tone")"
stop_recording
echo "  volumes: after the next start $(volume_of "$tone")"
never_over_the_level "across the start" "$leveled"

echo "the mixer undoes its mute and its level"
"$program" "vellomira://mixer/mute?app=$silent&state=off" >>"$work/program.log" 2>&1 ||
    fail "the mute command failed"
within 120 muted_is "$silent" 0 ||
    fail "the mute stayed: $(describe "$silent")"
"$program" "vellomira://mixer/volume?app=$tone&percent=100" >>"$work/program.log" 2>&1 ||
    fail "the volume command failed"
within 120 volume_is "$tone" "$own" || fail "the own volume is not back: $(describe "$tone")"
echo "  volumes: at neutral $(volume_of "$tone")"
# Nothing left to undo: nothing is kept.
within 30 bash -c "[[ ! -e '$kept' ]]" || fail "a list is kept with nothing to undo: $(cat "$kept")"
stop_program

echo "1 passed, 0 failed"
