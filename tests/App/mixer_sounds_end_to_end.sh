#!/usr/bin/env bash
# The real program's mixer, on a display (scripts/with-display.sh --window-manager) and the test
# command's private sound server, with notifiers that play each sound through a paplay of its
# own: one at a level of 50 % (a tone of 1 kHz), one muted in the mixer (4 kHz). After a quiet
# spell longer than the mixer's, with none of their processes left, their next sounds are never
# heard over the level, the muted one not at all. Then, while nothing plays, the first is set to
# 25 % by URL and a third notifier, heard once at its own volume with the panel open, is muted
# there with M about a second after its sound: their next sounds keep to that from their first
# 20 ms.
# Usage: mixer_sounds_end_to_end.sh <program>
set -euo pipefail

program=$1
source "$(dirname "$0")/end_to_end_common.sh"

sound_server_or_skip

# Names of their own: the server keeps what was saved for them for the next test's application
# of the same name.
medio=org.example.Medio
aviso=org.example.Aviso
tercero=org.example.Tercero
write_mixer_settings '{\"org.example.Aviso\":{\"muted\":true,\"percent\":100},\"org.example.Medio\":{\"muted\":false,\"percent\":50}}'

/usr/bin/python3 - "$work" <<'PYTHON'
import math, struct, sys, wave

for name, frequency in (("medio", 1000), ("aviso", 4000)):
    with wave.open(f"{sys.argv[1]}/{name}.wav", "wb") as sound:
        sound.setnchannels(1)
        sound.setsampwidth(2)
        sound.setframerate(48000)
        count = int(0.6 * 48000)
        # Faded in and out over 5 ms: a sound cut off sharply spreads over the whole spectrum,
        # where the other tone is judged.
        fade = lambda n: min(1.0, n / 240, (count - n) / 240)
        frames = (round(0.5 * 32767 * fade(n) * math.sin(2 * math.pi * frequency * n / 48000))
                  for n in range(count))
        sound.writeframes(b"".join(struct.pack("<h", f) for f in frames))
PYTHON

# One sound of the notifier $1 (its file $2), played by a process of its own that ends with it.
sound() {
    paplay -d speakers --client-name="$1" --property=application.id="$1" "$work/$2.wav" &
    pids+=($!)
    sounds+=($!)
}
sounds_end() {
    wait "${sounds[@]}" || fail "a sound did not play"
    sounds=()
}
# One sound of the notifier $1 (its file $2) recorded on the speakers, with what comes just after.
recorded_sound() {
    start_recording speakers
    sound "$1" "$2"
    sounds_end
    sleep 0.5
    stop_recording
}
# The recording heard $1 of the notifier at the level $2 %, a tone of 1 kHz and amplitude 0.5:
# in no window of 20 ms louder than the level (its amplitude times the square of the level), and
# heard. The muted notifier is recorded alone: paplay's sound of 1 kHz spills up to 0.001 over
# 4 kHz as it starts and ends.
never_over() {
    local level loudest
    level=$(awk -v p="$2" 'BEGIN { printf "%.5f", 0.5 * (p / 100) ^ 2 }')
    loudest=$(loudest_window speakers 1000)
    echo "  loudest 20 ms $1: $loudest (its level $level)"
    awk -v a="$loudest" -v l="$level" 'BEGIN { exit !(a > 0 && a < l * 1.06) }' ||
        fail "$1 it was heard louder than its level, or not at all: $loudest against $level"
}
never_heard() {
    local loudest
    loudest=$(loudest_window speakers 4000)
    echo "  loudest 20 ms $1: $loudest"
    awk -v a="$loudest" 'BEGIN { exit !(a < 0.001) }' || fail "$1 it was heard: $loudest"
}

# A null sink that nobody listens to in short blocks renders up to two seconds ahead, and a
# sound that comes then is heard that much later, past the end of its recording.
parec -d speakers.monitor --latency-msec=10 --raw >/dev/null 2>&1 &
pids+=($!)

start_program --login-item
within 120 program_ready || fail "the program did not finish starting"

echo "the notifiers play once, and the mixer finds them"
sounds=()
sound "$medio" medio
sound "$aviso" aviso
sounds_end

echo "42 s without a sound, none of their processes left"
sleep 42
recorded_sound "$aviso" aviso
never_heard "of the muted notifier's next sound after 42 s"
recorded_sound "$medio" medio
never_over "of the next sound after 42 s at 50 %" 50

echo "a change made while nothing plays"
panel_active() { [[ $(xdotool getactivewindow getwindowname 2>/dev/null) == "Mezclador de volumen" ]]; }
xdotool key super+alt+m
within 120 window_shown 'Mezclador de volumen' || fail "the hot key did not show the panel"
within 120 panel_active || fail "the panel did not take the keyboard"
# The panel lists what it heard since it opened: the third notifier alone.
sound "$tercero" aviso
sounds_end
sleep 1
xdotool key Down
sleep 0.4
xdotool key m
tercero_muted() { grep -q 'Tercero\\":{[^}]*muted\\":true' "$defaults"; }
within 120 tercero_muted || fail "M did not mute the third notifier: $(cat "$defaults")"
"$program" "vellomira://mixer/volume?app=$medio&percent=25" >>"$work/program.log" 2>&1 ||
    fail "the volume command failed"
sleep 1
recorded_sound "$tercero" aviso
never_heard "of the next sound of the notifier muted in silence"
recorded_sound "$medio" medio
never_over "of the next sound after 50 % became 25 % in silence" 25

stop_program
echo "1 passed, 0 failed"
