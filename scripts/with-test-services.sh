#!/usr/bin/env bash
# Runs a command with the services the tests use, each private to this run and stopped after:
# an X11 display (Xvfb), a D-Bus session bus and, on it, an unlocked keyring that answers the
# freedesktop Secret Service without prompting, and a sound server without hardware.
set -euo pipefail

work=$(mktemp -d)
pids=()
cleanup() {
    # A sound server that ended before the run did is a fault of the run: its last words say why.
    if [[ -n ${pulse_pid:-} ]] && ! kill -0 "$pulse_pid" 2>/dev/null; then
        echo "with-test-services: the sound server ended during the run; its last lines:" >&2
        tail -n 40 "$work/pulseaudio.log" >&2 || true
    fi
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

# X11.
source "$(dirname "$0")/xvfb.sh"
start_xvfb 1280x800x24

export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 0700 "$XDG_RUNTIME_DIR"
# Nothing on the private session bus below serves the desktop portal, and a Qt program asks it
# for the desktop's settings before its first window maps: it would wait seconds for an answer.
export QT_NO_XDG_DESKTOP_PORTAL=1

# The sound server: PulseAudio with two null sinks standing in for a computer's speakers and
# headphones and a null source for its microphone, reachable only through the runtime directory
# of this run and keeping its state there, so neither the machine's own server nor its saved
# volumes are touched. Stream-restore keeps the volume of event sounds, as on a desktop.
export PULSE_RUNTIME_PATH="$XDG_RUNTIME_DIR/pulse"
export PULSE_STATE_PATH="$work/pulse-state"
export PULSE_SERVER="unix:$PULSE_RUNTIME_PATH/native"
mkdir -m 0700 "$PULSE_RUNTIME_PATH" "$PULSE_STATE_PATH"
# Without the display: the server names itself on the session bus, and with none yet it had one
# started for it through the display (dbus-launch), which outlived this run.
env -u DISPLAY pulseaudio -n --daemonize=no --use-pid-file=no --exit-idle-time=-1 --disallow-exit \
    --realtime=no --log-target=stderr \
    -L "module-native-protocol-unix auth-anonymous=1 auth-cookie-enabled=0 socket=$PULSE_RUNTIME_PATH/native" \
    -L "module-null-sink sink_name=speakers format=float32le rate=48000 sink_properties=device.description=Altavoces" \
    -L "module-null-sink sink_name=headphones format=float32le rate=48000 sink_properties=device.description=Auriculares" \
    -L "module-null-source source_name=microphone rate=48000 description=Micrófono" \
    -L module-stream-restore -L module-always-sink \
    >"$work/pulseaudio.log" 2>&1 &
pulse_pid=$!
pids+=($pulse_pid)
for _ in $(seq 100); do
    pactl info >/dev/null 2>&1 && break
    sleep 0.1
done
pactl set-default-sink speakers
# Tests that need the sound server fail instead of skipping when it is missing here.
export VELLOMIRA_SOUND_SERVER=required

# The keyring keeps its files in a data directory of this run only; the tests' own environment
# is left as it was.
export VELLOMIRA_KEYRING_DATA="$work/keyring"
mkdir -m 0700 "$VELLOMIRA_KEYRING_DATA"

# Not exec'd: the shell must stay to stop the display when the command ends. Once the command
# ended, what the bus started for it meanwhile (the keyring, GVfs, the accessibility bus and what
# each of them started) is stopped while the bus and the display are still there: left to find
# them gone, they said so on the terminal after the command's own last words.
status=0
dbus-run-session -- bash -c '
    eval "$(printf test-pass | XDG_DATA_HOME="$VELLOMIRA_KEYRING_DATA" \
        gnome-keyring-daemon --unlock --components=secrets)"
    export GNOME_KEYRING_CONTROL
    unset VELLOMIRA_KEYRING_DATA
    status=0
    "$@" || status=$?
    bus() {
        dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
            "org.freedesktop.DBus.$@" 2>/dev/null
    }
    # Each client of the bus, and the processes it started, by process id.
    with_children() {
        echo "$1"
        local child
        for child in $(pgrep -P "$1"); do
            with_children "$child"
        done
    }
    clients=()
    for name in $(bus ListNames | sed -n "s/^ *string \"\(:[^\"]*\)\"\$/\1/p"); do
        pid=$(bus GetConnectionUnixProcessID "string:$name" | sed -n "s/^ *uint32 //p")
        if [[ -n $pid && $pid != "$$" ]]; then
            mapfile -t -O "${#clients[@]}" clients < <(with_children "$pid")
        fi
    done
    if ((${#clients[@]})); then
        kill "${clients[@]}" 2>/dev/null || true
        for _ in $(seq 50); do
            alive=false
            for pid in "${clients[@]}"; do
                ! kill -0 "$pid" 2>/dev/null || alive=true
            done
            $alive || break
            sleep 0.1
        done
        kill -KILL "${clients[@]}" 2>/dev/null || true
    fi
    exit "$status"' with-test-services "$@" || status=$?
exit "$status"
