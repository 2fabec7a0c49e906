#!/usr/bin/env bash
# The real program at a log-out, on a display (scripts/with-display.sh --window-manager) and a
# sound server of the test's own, which it ends and starts again: every process of the session
# is asked to end (SIGTERM) at about the same moment, the sound server 0.5 s before the program
# and its guard, with them, or 30 ms after them; or the display and the sound server end
# together, and the program ends on its own as its display is gone, without a fault (it died
# of a segmentation fault about once in ten such ends, one in two under the address sanitizer,
# before its sound server's connections were held at its exit). Three stand-in applications play at an own
# volume of 60 %, one at a level of 50 % and one boosted twice, and a third one, whose volume
# nobody ever set, muted by the mixer, its mute held long enough for the server to have written
# it down. The next session starts the server,
# the applications (which get what the server saved of them) and the program: each level acts
# once, the boosted one is never heard louder than its level, and (checked after the ends
# together) set back to normal from the mixer every application has its own volume back and is
# unmuted, also after the program's quit and at the applications' next start.
# Usage: mixer_logout_end_to_end.sh <program> <tone app>
#        [server-first|together|program-first|display] (one way to end; without it, all in turn).
set -euo pipefail

program=$1
tone_app=$2
orders=("${@:3}")
((${#orders[@]} > 0)) || orders=(server-first together program-first display)
source "$(dirname "$0")/end_to_end_common.sh"
source "$(dirname "$0")/../../scripts/xvfb.sh"

command -v pulseaudio >/dev/null || fail "missing pulseaudio (scripts/deps.sh test installs it)"

leveled_id=org.example.Mitad
boosted_id=org.example.Doble
muted_id=org.example.Callado
kept="$XDG_DATA_HOME/app.vellomira/sound-undo"
levels='{\"org.example.Mitad\":{\"muted\":false,\"percent\":50},\"org.example.Doble\":{\"boost\":2,\"muted\":false,\"percent\":100},\"org.example.Callado\":{\"muted\":true,\"percent\":100}}'

# The server keeps its state in $1 across its ends, as a user's server does across sessions.
start_server() {
    export PULSE_RUNTIME_PATH="$work/pulse-runtime" PULSE_STATE_PATH="$1"
    export PULSE_SERVER="unix:$PULSE_RUNTIME_PATH/native"
    mkdir -p -m 0700 "$PULSE_RUNTIME_PATH" "$PULSE_STATE_PATH"
    # Off the session bus and the display: a server takes the name org.PulseAudio1 on the bus
    # and refuses to start while another test's private server holds it.
    env -u DBUS_SESSION_BUS_ADDRESS -u DISPLAY \
        pulseaudio -n --daemonize=no --use-pid-file=no --exit-idle-time=-1 --disallow-exit \
        --realtime=no --log-target=stderr --log-level=error \
        -L "module-native-protocol-unix auth-anonymous=1 auth-cookie-enabled=0 socket=$PULSE_RUNTIME_PATH/native" \
        -L "module-null-sink sink_name=speakers format=float32le rate=48000" \
        -L "module-null-sink sink_name=headphones format=float32le rate=48000" \
        -L module-stream-restore >>"$work/pulse.log" 2>&1 &
    server=$!
    pids+=("$server")
    within 120 pactl set-default-sink speakers 2>/dev/null ||
        fail "the sound server did not start: $(tail -n 20 "$work/pulse.log")"
}
# Each application keeps half a second queued at the server, as a media player does.
start_apps() {
    start_held "leveled$1" "$tone_app" --name Mitad --id "$leveled_id" --frequency 1000 \
        --amplitude 0.5 --buffer 0.5
    leveled_pid=$started
    start_held "boosted$1" "$tone_app" --name Doble --id "$boosted_id" --frequency 2000 \
        --amplitude 0.25 --buffer 0.5
    boosted_pid=$started
    start_held "muted$1" "$tone_app" --name Callado --id "$muted_id" --frequency 4000 \
        --amplitude 0.5 --buffer 0.5
    muted_pid=$started
    local name
    for name in leveled boosted muted; do
        within 120 grep -q ready "$work/$name$1.log" || fail "the application $name did not play"
    done
}
source "$(dirname "$0")/mixer_streams_common.sh"
# Its volume within 1 % of $2, and muted or not as $3 says.
shows() { volume_is "$1" "$2" && muted_is "$1" "$3"; }
set_own_volumes() {
    local id
    for id in "$leveled_id" "$boosted_id"; do
        pactl set-sink-input-volume "$(stream_of "$id" | awk '{print $1}')" 60%
        within 120 shows "$id" "$own" 0 || fail "the own volume is not 60 %: $(describe "$id")"
    done
}
own=39322
# The muted application's own volume, which it asks for itself.
full=65536
# What the levels make of the own volume: the server's volumes are cubic, a level of 50 % is a
# quarter of the sound and a boost twice double.
leveled=$(awk -v o="$own" 'BEGIN { printf "%d", o * 0.25 ^ (1 / 3) }')
boosted=$(awk -v o="$own" 'BEGIN { printf "%d", o * 2 ^ (1 / 3) }')

log_out() {
    local order=$1 guard
    guard=$(guard_of "$app")
    [[ -n $guard ]] || fail "the program has no guard"
    local session=("$app" "$guard" "$leveled_pid" "$boosted_pid" "$muted_pid")
    case $order in
    server-first) kill -TERM "$server"; sleep 0.5; kill -TERM "${session[@]}" 2>/dev/null || true ;;
    together) kill -TERM "$server" "${session[@]}" ;;
    program-first) kill -TERM "${session[@]}"; sleep 0.03; kill -TERM "$server" ;;
    display) kill -TERM "$session_display" "$server" ;;
    esac
    within 120 bash -c "! kill -0 $app 2>/dev/null" || fail "the program did not end ($order)"
    local status=0
    wait "$app" || status=$?
    # Qt ends a program whose display is gone with status 1.
    [[ $status == 0 || ($status == 1 && $order == display) ]] ||
        fail "the program ended with status $status ($order)"
    if [[ $order == display ]]; then
        kill -TERM "$guard" "$leveled_pid" "$boosted_pid" "$muted_pid" 2>/dev/null || true
        export DISPLAY=$outer_display
    fi
    wait "$server" 2>/dev/null || true
    within 30 bash -c "! kill -0 $guard 2>/dev/null" || fail "the guard did not end ($order)"
}

run=0
for order in "${orders[@]}"; do
    run=$((run + 1))
    echo "log-out with $order: the session plays with the levels"
    state="$work/pulse-state-$run"
    write_mixer_settings "$levels"
    start_server "$state"
    start_apps "-$run"
    set_own_volumes
    if [[ $order == display ]]; then
        # A display of the session's own, which ends with it.
        outer_display=$DISPLAY
        start_xvfb 1280x1024x24
        session_display=${pids[-1]}
    fi
    start
    within 120 shows "$leveled_id" "$leveled" 0 || fail "no level: $(describe "$leveled_id")"
    within 120 shows "$boosted_id" "$boosted" 0 || fail "no boost: $(describe "$boosted_id")"
    within 120 shows "$muted_id" "$full" 1 || fail "no mute: $(describe "$muted_id")"
    # The server writes down what it saves for the applications' next start every ten seconds.
    sleep 11
    log_out "$order"
    echo "  kept for the next start: $([[ -f $kept ]] && echo yes || echo no)"

    echo "log-out with $order: the next session"
    start_server "$state"
    start_apps "-$run-again"
    echo "  before the program: $(describe "$leveled_id"), $(describe "$boosted_id")," \
        "$(describe "$muted_id")"
    start_recording speakers
    start
    within 120 shows "$leveled_id" "$leveled" 0 ||
        fail "the level did not act once: $(describe "$leveled_id")"
    within 120 shows "$boosted_id" "$boosted" 0 ||
        fail "the boost did not act once: $(describe "$boosted_id")"
    within 120 shows "$muted_id" "$full" 1 || fail "the mute is not back: $(describe "$muted_id")"
    keeps shows "$leveled_id" "$leveled" 0 ||
        fail "the level acted again: $(describe "$leveled_id")"
    keeps shows "$boosted_id" "$boosted" 0 ||
        fail "the boost acted again: $(describe "$boosted_id")"
    stop_recording
    echo "  with the levels: $(describe "$leveled_id"), $(describe "$boosted_id")," \
        "$(describe "$muted_id")"
    level=$(awk -v v="$boosted" 'BEGIN { printf "%.5f", 0.25 * (v / 65536) ^ 3 }')
    loudest=$(loudest_window speakers 2000)
    echo "  loudest 20 ms of the boosted application: $loudest (its level $level)"
    awk -v a="$loudest" -v l="$level" 'BEGIN { exit !(a > 0 && a < l * 1.06) }' ||
        fail "the boosted application was heard louder than its level: $loudest against $level"
    if [[ $order != together ]]; then
        # What setting the levels back to normal gives is the same whatever ended the session
        # before: one way to end checks it (with every core kept busy, each way took 520 s of
        # the 600 with it).
        stop_program "$order"
        kill "$leveled_pid" "$boosted_pid" "$muted_pid" "$server"
        wait "$leveled_pid" "$boosted_pid" "$muted_pid" "$server" 2>/dev/null || true
        continue
    fi

    echo "log-out with $order: set back to normal from the mixer"
    for url in "mute?app=$muted_id&state=off" "volume?app=$leveled_id&percent=100" \
        "boost?app=$boosted_id&factor=1"; do
        "$program" "vellomira://mixer/$url" >>"$work/program.log" 2>&1 || fail "$url failed"
    done
    for id in "$leveled_id" "$boosted_id"; do
        within 120 shows "$id" "$own" 0 || fail "not back to its own: $(describe "$id")"
    done
    within 120 shows "$muted_id" "$full" 0 || fail "the mute stayed: $(describe "$muted_id")"
    stop_program "$order"
    for id in "$leveled_id" "$boosted_id"; do
        shows "$id" "$own" 0 || fail "the quit changed it: $(describe "$id")"
    done
    shows "$muted_id" "$full" 0 || fail "the quit changed it: $(describe "$muted_id")"
    [[ ! -e $kept ]] || fail "a list is kept with nothing to undo: $(cat "$kept")"
    kill "$leveled_pid" "$boosted_pid" "$muted_pid"
    wait "$leveled_pid" "$boosted_pid" "$muted_pid" 2>/dev/null || true
    start_apps "-$run-last"
    for id in "$leveled_id" "$boosted_id"; do
        within 120 shows "$id" "$own" 0 || fail "its next start is not its own: $(describe "$id")"
    done
    within 120 shows "$muted_id" "$full" 0 ||
        fail "its next start is muted: $(describe "$muted_id")"
    echo "  at their next start: $(describe "$leveled_id"), $(describe "$boosted_id")," \
        "$(describe "$muted_id")"
    kill "$leveled_pid" "$boosted_pid" "$muted_pid" "$server"
    wait "$leveled_pid" "$boosted_pid" "$muted_pid" "$server" 2>/dev/null || true
done

echo "1 passed, 0 failed"
