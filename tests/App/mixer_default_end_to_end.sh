#!/usr/bin/env bash
# The default output changes under the real program, on a display with a window manager of its
# own (scripts/with-display.sh --window-manager) and the test command's session bus and sound
# server: by hand (`pactl set-default-sink`, what a desktop does when headphones are plugged in)
# and by the mixer's own priority list when a device comes and goes. An application the mixer
# plays to two outputs of its own at half its level is not touched: each sink's monitor,
# recorded across the changes in windows of 20 ms, never hears it louder than its level nor
# loses it, its tap is never made again, and the server tells of no stream of it or of its tap
# moved, made or ended. An application that follows the default moves with it, never louder than
# its level, and so does one set back to the default output after the headphones it was put on
# became the default for a while.
# Usage: mixer_default_end_to_end.sh <program> <tone app>
set -euo pipefail

program=$1
tone_app=$2
source "$(dirname "$0")/end_to_end_common.sh"

sound_server_or_skip

# Both at 50 %: the first on both outputs, the second on none of its own. The list puts a
# display's output, when there is one, first.
write_mixer_settings '{\"org.example.Tono\":{\"bands\":[0,0,0,0,0,0,0,0,0,0],\"boost\":1,\"muted\":false,\"outputs\":[\"headphones\",\"speakers\"],\"percent\":50},\"org.example.Sigue\":{\"muted\":false,\"percent\":50}}'
/usr/bin/python3 - "$defaults" <<'PYTHON'
import json, sys
with open(sys.argv[1]) as file:
    settings = json.load(file)
settings["vellomira.features.app-volume.priority"] = json.dumps(
    [{"uid": "hdmi", "name": "Pantalla"}, {"uid": "speakers", "name": "Altavoces"},
     {"uid": "headphones", "name": "Auriculares"}], separators=(",", ":"))
with open(sys.argv[1], "w") as file:
    json.dump(settings, file, indent=4)
PYTHON

# The tone at amplitude 0.5 is 11585 on the monitors at its full level (the root mean square of
# `level`); at 50 % it is a quarter of that, 2896, an amplitude of 0.125. Louder than 0.1403
# (1 dB over the level) is louder than the level allows; quieter than 0.0625 (half of it) is the
# tone dropped.
at_level="now > 2300 && now < 3650"
limit=0.1403
floor=0.0625

# The sink application $1's stream plays on and the module that made that sink: "NAME MODULE".
sink_of() {
    local index
    index=$(pactl -f json list sink-inputs | /usr/bin/python3 -c '
import json, sys
for stream in json.load(sys.stdin):
    if stream["properties"].get("application.name") == sys.argv[1]:
        print(stream["sink"])
        break
' "$1")
    [[ -n $index ]] || return 0
    pactl -f json list sinks | /usr/bin/python3 -c '
import json, sys
for sink in json.load(sys.stdin):
    if sink["index"] == int(sys.argv[1]):
        print(sink["name"], sink["owner_module"])
' "$index"
}
default_is() { [[ $(pactl get-default-sink) == "$1" ]]; }
# The process $1 is a client of the server.
listens() { pactl list clients | grep -q "application.process.id = \"$1\""; }
tap_sinks() { pactl list short sinks | grep -c vellomira-tap || true; }

# The default output changes four times, a second and a half apart, recorded on both sinks and
# with every event the server tells meanwhile in $work/events: by hand to the headphones and
# back, then a display's output is plugged in (a null sink loaded), which the priority list makes
# the default, and unplugged again. What the display's output hears meanwhile must satisfy the
# condition $1 (of `hears`).
hdmi_module=""
change_defaults() {
    pactl subscribe >"$work/events" 2>/dev/null &
    local events=$!
    pids+=("$events")
    within 120 listens "$events" || fail "pactl subscribe never reached the server"
    start_recording speakers headphones
    # The recorders' streams are the first events told.
    within 120 grep -q "on source-output" "$work/events" || fail "the server's events never came"
    sleep 1.5
    pactl set-default-sink headphones
    sleep 1.5
    pactl set-default-sink speakers
    sleep 1.5
    hdmi_module=$(pactl load-module module-null-sink sink_name=hdmi format=float32le rate=48000 \
        sink_properties=device.description=Pantalla)
    within 120 default_is hdmi || fail "the priority list did not make the display's output the default"
    hears hdmi "$1"
    sleep 1.5
    pactl unload-module "$hdmi_module"
    hdmi_module=""
    within 120 default_is speakers || fail "the priority list did not make the speakers the default again"
    sleep 1.5
    stop_recording
    kill "$events"
    wait "$events" 2>/dev/null || true
}
unplug_hdmi() { [[ -z $hdmi_module ]] || pactl unload-module "$hdmi_module" || true; }
# The tests that come after this one share the test command's sound server: the default output
# they find is the one this test found, whatever became of this one.
first_default=$(pactl get-default-sink)
trap 'status=$?; unplug_hdmi; pactl set-default-sink "$first_default" || true; (exit "$status"); cleanup' EXIT

# Judges what the speakers and the headphones heard, from the first window of 20 ms (10 ms
# apart) where either heard the tone: never louder than $1 (a window over it fails); and, with $2
# (the sound must stay on both), never dropped under $2 on one device for half a second while
# the other went on hearing it. A stream sent elsewhere, or a tap made again, shows in the
# server's events; what is left to hear is a device that lost the application until something
# makes it again. A tap that runs dry on a busy machine drops the sound on one device or both,
# for up to a fifth of a second on a machine loaded five times over. The two recordings end a
# moment apart (the recorders hear up to the moment they stop): 40 ms either side.
judge_windows() {
    local sink
    for sink in speakers headphones; do
        tone_windows "$sink" 1000 >"$work/$sink.windows"
    done
    /usr/bin/python3 - "$work" "$1" "${2:-0}" <<'PYTHON' || fail "a device heard the tone louder than its level, or lost it"
import sys
work, over, under = sys.argv[1], float(sys.argv[2]), float(sys.argv[3])
sinks = ("speakers", "headphones")
heard = {}
for sink in sinks:
    with open(f"{work}/{sink}.windows") as windows:
        heard[sink] = [float(line) for line in windows]
start = min(next((i for i, level in enumerate(heard[sink]) if level > 0.04), len(heard[sink]))
            for sink in sinks)
faults = []
for sink, other in zip(sinks, reversed(sinks)):
    levels, others = heard[sink], heard[other]
    if len(levels) < 500:
        faults.append(f"{sink}: only {len(levels)} windows of 20 ms recorded")
        continue
    window = range(start, len(levels))
    louder = [levels[i] for i in window if levels[i] > over]
    quieter = [i for i in window if levels[i] < under]
    alone = [i for i in quieter if all(level >= under for level in others[max(0, i - 4) : i + 5])]
    gap = run = 0
    for i in window:
        run = run + 1 if i in alone else 0
        gap = max(gap, run)
    print(f"  {sink}: {len(levels)} windows of 20 ms; loudest {max(levels):.4f} (the level: 0.125, "
          f"full level: 0.5); {len(louder)} over {over}"
          + (f"; {len(quieter)} under {under}, {len(alone)} of them while the {other} heard it"
             + (f" (at {' '.join(f'{i * 0.01:.2f}' for i in alone)} s)" if alone else "")
             + f", {gap * 10} ms in a row at most" if under else ""))
    if max(levels) < 0.1:
        faults.append(f"{sink} never heard the tone at its level")
    if louder:
        faults.append(f"{sink} heard the tone at {max(louder):.4f}, louder than its level")
    if gap >= 50:
        faults.append(f"{sink} lost the tone for {gap * 10} ms while the {other} heard it")
if faults:
    print("  " + "; ".join(faults))
sys.exit(1 if faults else 0)
PYTHON
}

start_program --login-item
within 120 program_ready || fail "the program did not finish starting"
pactl set-sink-volume speakers 100%
pactl set-sink-volume headphones 100%

echo "an application on two outputs of its own plays on, untouched, as the default changes"
start_held tone "$tone_app" --name Tono --id org.example.Tono --amplitude 0.5
tone_input=$held
within 120 grep -q ready "$work/tone.log" || fail "the tone did not play"
before=0
hears speakers "$at_level"
hears headphones "$at_level"
tap=$(sink_of Tono)
[[ $tap == vellomira-tap-* ]] || fail "the tone is not taken through a tap: $tap"
change_defaults "now < 200"
judge_windows "$limit" "$floor"
[[ $(sink_of Tono) == "$tap" ]] ||
    fail "the tap was made again: it was $tap, it is $(sink_of Tono)"
(($(tap_sinks) == 1)) || fail "$(tap_sinks) taps: $(pactl list short sinks)"
# Neither the tone's stream nor the tap's streams to the devices were moved, made or ended.
! grep "on sink-input" "$work/events" ||
    fail "the server moved, made or ended playback streams as the default changed"
echo "  the tap ($tap) and its streams stayed as they were made"
exec {tone_input}>&-

echo "an application that follows the default moves with it, never louder than its level"
start_held follower "$tone_app" --name Sigue --id org.example.Sigue --amplitude 0.5
within 120 grep -q ready "$work/follower.log" || fail "the follower did not play"
hears speakers "$at_level"
change_defaults "$at_level"
judge_windows "$limit"
hears speakers "$at_level"
hears headphones "now < 200"
pactl set-default-sink headphones
hears headphones "$at_level"
hears speakers "now < 200"

echo "an application set back to the default output follows it, whatever output it had before"
pactl set-default-sink speakers
hears speakers "$at_level"
# By URL, as a user's own shortcut sends them, a moment apart: at 40 % (0.16 of the full level,
# 1854) on the headphones, which then become the default; then back on the default output at
# 100 %, and the default back to the speakers.
send_url() {
    "$program" "vellomira://mixer/$1" >>"$work/program.log" 2>&1 || fail "the URL $1 was not taken"
    sleep 1
}
send_url "volume?app=org.example.Sigue&percent=40"
send_url "output?app=org.example.Sigue&device=headphones"
hears headphones "now > 1500 && now < 2300"
hears speakers "now < 200"
pactl set-default-sink headphones
sleep 1
send_url "output?app=org.example.Sigue"
send_url "volume?app=org.example.Sigue&percent=100"
pactl set-default-sink speakers
hears speakers "now > 9500"
hears headphones "now < 200"
# A level set afterwards plays there too.
send_url "volume?app=org.example.Sigue&percent=50"
hears speakers "$at_level"
hears headphones "now < 200"
stop_program

echo "1 passed, 0 failed"
