# Sourced by the end-to-end tests of the real program and by its figures: the desktop's tools
# they drive it with, a home of their own, every process they start stopped at exit, waiting for
# a condition, a program that has finished starting, a copy that the clipboard history keeps, a
# panel's openings from the main window, and what a sink of the test sound server gets.
# Sets `work`, `pids`, `defaults` and `index`; start_program and stop_program run `$program`.

for tool in xdotool xclip jq; do
    command -v "$tool" >/dev/null || { echo "missing $tool (scripts/deps.sh test installs it)"; exit 1; }
done

# The tests wait in loops that look several times a second, and start Python for what the shell
# does not read well. Processes are dear on a busy machine, a virtual one above all: a pause is
# the shell's own, not a process, and Python is Debian's, never a version manager's shim that
# starts a dozen processes to find it.
enable -f /usr/lib/bash/sleep sleep 2>/dev/null ||
    { echo "missing bash's loadable sleep (scripts/deps.sh test installs bash-builtins)"; exit 1; }

work=$(mktemp -d)
pids=()
# A step that ended the test on its own (a command that failed) shows the program's log too.
cleanup() {
    local status=$?
    if ((status != 0)) && [[ -z ${program_log_shown:-} ]]; then
        echo "FAILED: the test ended with status $status"
        show_program_log
    fi
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

# A step that runs the program with its output elsewhere names that file in `step_log`.
show_program_log() {
    local log
    for log in "$work/program.log" ${step_log:+"$step_log"}; do
        if [[ -s $log ]]; then
            echo "--- $(basename "$log")"
            cat "$log"
        fi
    done
}
fail() {
    echo "FAILED: $*"
    show_program_log
    program_log_shown=1
    exit 1
}

# Waits up to $1 seconds for the command that follows to succeed.
within() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        ((SECONDS < deadline)) || return 1
        sleep 0.2
    done
}

# Whether the program has finished starting: its utilities run (the history watches the
# clipboard, the hot keys are taken) before it says in its lock where it takes requests, or that
# it takes none, in one whole line. A start reads what an ended one said until it holds the lock
# and empties it; that socket is gone by then. The lock is read once: what is read of it in
# several goes may be an ended program's line, then the empty file of a start.
program_ready() {
    local said=""
    IFS= read -r -d '' said 2>/dev/null <"$XDG_DATA_HOME/app.vellomira/app.vellomira.lock" || true
    [[ $said == *$'\n' ]] || return 1
    said=${said%$'\n'}
    [[ -z $said || -S $said ]]
}

# Puts a text on the clipboard with xclip, once the program runs, and waits until the history
# keeps it on disk (it writes its index a second after a change). A copy made before the program
# watches the clipboard is not the history's to keep; one made after is kept, and never made
# twice.
copy() {
    within 120 program_ready || fail "the program did not finish starting"
    printf '%s' "$1" | xclip -selection clipboard 2>/dev/null || fail "xclip could not take the clipboard"
    within 120 grep -qs "$1" "$index" || fail "\"$1\" never reached the history on disk"
}

# Clicks the pointer's button $1 once, and prints the monotonic and wall-clock times (seconds)
# taken just before the click, for the time a right click was held to be judged against.
click_timed() {
    /usr/bin/python3 -c 'import os, sys, time
print(time.monotonic(), time.time(), flush=True)
os.execvp("xdotool", ["xdotool", "click", sys.argv[1]])' "$1"
}
# The right-click utility gives a press up, letting it go on to a window that is not active yet,
# once its time for focusing the window (0.15 s from the press) is out: a window manager on a busy
# machine can make it. A press that went on unfocused sooner was not held for the focus at all.
# Fails unless `held` (seconds) is that long.
held_for_the_focus() {
    awk -v held="$1" 'BEGIN { exit !(held >= 0.15) }' ||
        fail "the press went on before the window was active, after $1 s: it was not held for the focus"
    echo "  the press went on unfocused after $1 s, once the utility's time for the focus was out"
}

# The right-click utility tells in the program's log how it takes and decides each gesture
# ("vellomira.right-click-focus: downCaptured", then the decision), with its category on, as its
# desktop tests hear it. A gesture is judged by that decision: a busy machine may leave the
# utility no time for the focus, and then it gives the gesture up, as it is meant to.
export QT_LOGGING_RULES="vellomira.right-click-focus.debug=true"
# Where the log ends now: the events of the next gesture come after it.
log_mark() { wc -l <"$work/program.log"; }
right_click_events() {
    tail -n +"$(($1 + 1))" "$work/program.log" | sed -n 's/^vellomira\.right-click-focus: //p'
}
# How the utility decided the gesture made since the mark $1; nothing while it has not.
#   focused   the window was active within the utility's time: the gesture is the window's;
#   given-up  the focus did not come in its time: the press and the rest of the gesture are
#             swallowed, or, where the display's hold on the press ran out first, went on to the
#             window unfocused;
#   other     anything else, which is a fault here: the utility did not take the gesture over.
right_click_decision() {
    local events first
    events=$(right_click_events "$1")
    first=$(grep -m1 -xE 'focusConfirmed|focusUnconfirmed|cancelledByDeadline|downPassed' \
        <<<"$events") || return 0
    if ! grep -qx downCaptured <<<"$events" || [[ $first == downPassed ]]; then
        echo other
    elif [[ $first == focusConfirmed ]]; then
        echo focused
    else
        echo given-up
    fi
}
right_click_decided() { [[ -n $(right_click_decision "$1") ]]; }
# Waits for the utility's decision on the gesture made since the mark $1 and sets `decision`.
await_right_click() {
    within 120 right_click_decided "$1" ||
        fail "the utility never decided the right click; it saw: $(right_click_events "$1" | tr '\n' ' ')"
    decision=$(right_click_decision "$1")
    [[ $decision != other ]] ||
        fail "the utility did not take the right click over; it saw: $(right_click_events "$1" | tr '\n' ' ')"
}
# A gesture given up: the press swallowed with what followed it, or gone on unfocused once held
# for the utility's time. $1: how many right presses the window has had since the gesture (0 or
# 1); $2: after how long, in seconds, the press reached it.
given_up() {
    echo "  the focus did not come in the utility's time, and it gave the gesture up"
    if (($1 == 0)); then
        echo "  the press and the rest of the gesture were swallowed"
    else
        held_for_the_focus "$2"
    fi
}

# The program's main window, or a panel named $1, is shown / has the keyboard.
# The desktop entry of the Tk notes window the tests open (class "Notas"), written into the
# applications folder $1, where desktops find a window's application by its class.
write_tk_notes_entry() {
    mkdir -p "$1"
    cat >"$1/notas-tk.desktop" <<'EOF2'
[Desktop Entry]
Type=Application
Name=Notas en Tk
Exec=wish
StartupWMClass=Notas
EOF2
}
# The windows xdotool finds with the arguments given, one per line. A window that goes away while
# xdotool looks ends its search at an X error, with the status of a search that found nothing
# (a window still shown would be taken for gone, or the test ended): that search is made again.
windows_found() {
    local said tries=0
    while said=$(xdotool search "$@" 2>&1) || true; [[ $said == *"X Error"* ]] && ((++tries < 100)); do
        :
    done
    grep -E '^[0-9]+$' <<<"$said" || true
}
# The first shown window of that name, or nothing.
window_named() {
    local found
    found=$(windows_found --onlyvisible --name "^$1\$")
    printf '%s' "${found%%$'\n'*}"
}
window_shown() { [[ -n $(window_named "$1") ]]; }
window_hidden() { ! window_shown "$1"; }
export -f windows_found window_named window_shown window_hidden
window_active() { [[ $(xdotool getactivewindow getwindowname 2>/dev/null) == "$1" ]]; }

# Opens the program's main window with a second start and, from it, presses the hot key $1 20
# times: each press must show the panel named $2 with the keyboard, still there half a second
# later (a panel that closed as it opened was gone within 25 ms). Escape closes it again each
# time. A press is never repeated: a repeat would hide a panel that closed as it opened.
every_opening_from_main_window_stays() {
    local hot_key=$1 name=$2 round opened=0
    "$program" >>"$work/program.log" 2>&1 || fail "the second start that opens the main window failed"
    within 120 window_active Vellomira || fail "the main window did not open"
    for round in $(seq 20); do
        within 120 window_active Vellomira || fail "round $round: the main window does not have the keyboard"
        xdotool key "$hot_key"
        if ! within 120 window_shown "$name"; then
            echo "  round $round: the panel did not show"
        elif ! within 120 window_active "$name"; then
            echo "  round $round: the panel showed but never got the keyboard"
        else
            sleep 0.5
            if ! window_shown "$name"; then
                echo "  round $round: the panel closed after it got the keyboard"
            elif ! window_active "$name"; then
                echo "  round $round: the panel lost the keyboard to $(xdotool getactivewindow getwindowname 2>/dev/null)"
            else
                opened=$((opened + 1))
            fi
        fi
        if window_shown "$name"; then
            xdotool key Escape
            within 120 window_hidden "$name" || fail "round $round: Escape did not close the panel"
        fi
    done
    echo "  the panel opened and stayed $opened times out of 20"
    ((opened == 20)) || fail "the panel opened and stayed only $opened times out of 20"
}

# Starts the program under test ($program) with the given arguments, its output in the log. Sets
# `app`.
start_program() {
    "$program" "$@" >>"$work/program.log" 2>&1 &
    app=$!
    pids+=("$app")
}
# Ends it with SIGTERM; it must exit cleanly. An argument says when, for the failure's message.
stop_program() {
    local when=${1:+ ($1)}
    kill -TERM "$app"
    within 120 bash -c "! kill -0 $app 2>/dev/null" || fail "the program did not end at SIGTERM$when"
    wait "$app" || fail "the program ended with status $?$when"
}

# Ends the test as passed where no sound server runs, unless the test command started one
# (it says so), saying what was skipped: $1, or the whole test.
sound_server_or_skip() {
    pactl info >/dev/null 2>&1 && return 0
    [[ ${VELLOMIRA_SOUND_SERVER:-} != required ]] || fail "no sound server"
    echo "no sound server here: ${1:-skipped}"
    echo "1 passed, 0 failed"
    exit 0
}

# Settings with onboarding done, the mixer on and its explanation accepted, and the levels $1
# (the stored JSON text, as it appears in the file).
write_mixer_settings() {
    mkdir -p "$(dirname "$defaults")"
    cat >"$defaults" <<JSON
{
    "vellomira.onboarding.completed": true,
    "vellomira.features.app-volume.enabled": true,
    "vellomira.features.app-volume.permissionExplained": "true",
    "vellomira.features.app-volume.levels": "$1"
}
JSON
}

# The stream of the application `$1`: "INDEX VOLUME MUTED", its loudest channel's volume as the
# server counts it (65536 is 100 %); empty without one.
stream_of() {
    pactl -f json list sink-inputs 2>/dev/null | jq -r --arg id "$1" '
        first(.[] | select(.properties["application.id"] == $id))
        | "\(.index) \([.volume[].value] | max) \(if .mute then 1 else 0 end)"' 2>/dev/null
}
volume_of() { stream_of "$1" | awk '{print $2}'; }
muted_of() { stream_of "$1" | awk '{print $3}'; }
# The stream's volume is within 1 % of $2.
volume_is() {
    local volume
    volume=$(volume_of "$1")
    [[ -n $volume ]] && awk -v a="$volume" -v b="$2" 'BEGIN { exit !(a > b * 0.99 && a < b * 1.01) }'
}
muted_is() { [[ $(muted_of "$1") == "$2" ]]; }
describe() { echo "$1: $(stream_of "$1")"; }
# Starts the two stand-in applications that never_over_the_level judges, on the speakers at an
# amplitude of 0.5: a tone of 1 kHz named $1 with the application id $2, and one of 4 kHz named
# $3 with the id $4, far above the tone, where what the tone's changes spill over the spectrum is
# far below silence. Each keeps half a second queued at the server, as a media player does: on a
# busy machine a short queue runs dry, and the gaps would sound across the whole spectrum. Sets
# `tone_pid` and `tone_in`, the tone's process and the descriptor of its input.
start_tone_and_muted() {
    start_held tone "$tone_app" --name "$1" --id "$2" --device speakers --amplitude 0.5 --buffer 0.5
    tone_pid=$started
    tone_in=$held
    within 120 grep -q ready "$work/tone.log" || fail "the tone did not play"
    start_held silent "$tone_app" --name "$3" --id "$4" --device speakers --amplitude 0.5 \
        --frequency 4000 --buffer 0.5
    within 120 grep -q ready "$work/silent.log" || fail "the other application did not play"
}

# What the recording of the speakers heard $1 of a tone of 1 kHz and amplitude 0.5 whose stream
# holds the server's volume $2, and of a muted application's tone of 4 kHz: in no window of 20 ms
# is the tone louder than its level (its amplitude times the cube of that volume) or missing, nor
# the muted one heard at all (standing above what a click of another application spills there).
never_over_the_level() {
    local when=$1 level loudest muted_loudest
    level=$(awk -v v="$2" 'BEGIN { printf "%.5f", 0.5 * (v / 65536) ^ 3 }')
    loudest=$(loudest_window speakers 1000)
    muted_loudest=$(loudest_window speakers 4000 above)
    echo "  loudest 20 ms $when: the tone $loudest (its level $level), the muted application" \
        "$muted_loudest"
    awk -v a="$loudest" -v l="$level" 'BEGIN { exit !(a > 0 && a < l * 1.06) }' ||
        fail "$when the tone was heard louder than its level, or not at all: $loudest against $level"
    awk -v a="$muted_loudest" 'BEGIN { exit !(a < 0.001) }' ||
        fail "$when the muted application was heard: $muted_loudest"
}

# The stored levels of the stand-in application org.example.Tono.
stored() { grep -o 'Tono\\":{[^}]*' "$defaults" 2>/dev/null || true; }

# Sets `reader` to the screen reader stand-in, read over AT-SPI.
use_screen_reader() {
    # Debian's AT-SPI bindings are built for Debian's own Python, whatever else is first on the
    # path.
    reader=(/usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/screen_reader.py")
    "${reader[0]}" -c 'import pyatspi' 2>/dev/null ||
        fail "missing python3-pyatspi (scripts/deps.sh test installs it)"
}

# What reaches a sink of the test sound server, as the root mean square of half a second of
# 16-bit samples; -1 when too little was read.
level() {
    # parec ends on the closed pipe once enough was read.
    local -
    set +o pipefail
    timeout 5 parec -d "$1.monitor" --format=s16le --channels=1 --rate=16000 --raw \
        --latency-msec=20 2>/dev/null | head -c 16000 | od -An -v -td2 |
        awk '{ for (i = 1; i <= NF; i++) { sum += $i * $i; n++ } }
             END { if (n < 8000) print -1; else printf "%d\n", sqrt(sum / n) }'
}
# Waits until what a sink gets satisfies the condition (against `before`).
hears() {
    local sink=$1 condition=$2 deadline=$((SECONDS + 120)) now
    while ((SECONDS < deadline)); do
        now=$(level "$sink")
        if ((now >= 0)) && awk -v now="$now" -v before="$before" "BEGIN { exit !($condition) }"; then
            echo "  $sink: $before -> $now"
            return 0
        fi
        sleep 0.3
    done
    fail "$sink gets $(level "$sink"), not $condition (before: $before); $(grep app-volume "$defaults")"
}

# Records what reaches each sink named into $work/<sink>.raw (32-bit floats, one channel,
# 48 kHz), all at once, asking for a short latency as a sound card's listener does, until
# stop_recording. Returns once every recording has begun: on a busy machine the server takes a
# recorder a second or more after it starts, and what came before would go unheard.
start_recording() {
    local sink
    recorders=()
    recorded=("$@")
    for sink; do
        parec -d "$sink.monitor" --format=float32le --channels=1 --rate=48000 --raw \
            --latency-msec=10 >"$work/$sink.raw" 2>/dev/null &
        recorders+=($!)
        pids+=($!)
    done
    for sink; do
        within 120 test -s "$work/$sink.raw" || fail "nothing of $sink was recorded"
    done
}
# The recorders stop together, but each starts once the server has taken it, on a busy machine
# over half a second apart: each recording loses what it heard before the last one started, so
# that the same sample of every recording is the same moment.
stop_recording() {
    kill "${recorders[@]}" 2>/dev/null || true
    wait "${recorders[@]}" 2>/dev/null || true
    /usr/bin/python3 - "$work" "${recorded[@]}" <<'PYTHON'
import os, sys

paths = [f"{sys.argv[1]}/{sink}.raw" for sink in sys.argv[2:]]
shortest = min(os.path.getsize(path) // 4 * 4 for path in paths)
for path in paths:
    with open(path, "rb") as recording:
        data = recording.read()
    data = data[: len(data) // 4 * 4]
    with open(path, "wb") as recording:
        recording.write(data[len(data) - shortest :])
PYTHON
}
# The amplitude of the tone of $2 Hz in each window of 20 ms (whole periods, the windows half
# overlapping, 10 ms apart) of the recording of the sink $1, one a line in order. Each window is
# tapered (Hann), so that another tone that starts or stops within it does not spill over into
# this one. With a third argument, `above`, each line is how far the tone stands above the louder
# of its neighbours 500 Hz either side in that window instead: a gap in another application's
# sound (a busy machine's underrun) clicks across the whole spectrum, its neighbours as loud as
# the tone's own place, while an application that is heard stands out alone.
tone_windows() {
    /usr/bin/python3 - "$work/$1.raw" "$2" "${3:-}" <<'PYTHON'
import array, math, operator, sys

samples = array.array("f")
with open(sys.argv[1], "rb") as recording:
    data = recording.read()
samples.frombytes(data[: len(data) // 4 * 4])
frequency, rate = float(sys.argv[2]), 48000
size = round(max(1, round(0.02 * frequency)) * rate / frequency)
taper = [0.5 - 0.5 * math.cos(2 * math.pi * n / size) for n in range(size)]


def kernel(f):
    return (
        [w * math.cos(2 * math.pi * f * n / rate) for n, w in enumerate(taper)],
        [w * math.sin(2 * math.pi * f * n / rate) for n, w in enumerate(taper)],
    )


def amplitude(window, cosines, sines):
    real = sum(map(operator.mul, window, cosines))
    imaginary = sum(map(operator.mul, window, sines))
    return 2 * math.hypot(real, imaginary) / sum(taper)


own = kernel(frequency)
neighbours = [kernel(frequency - 500), kernel(frequency + 500)] if sys.argv[3] == "above" else []
for start in range(0, len(samples) - size + 1, size // 2):
    window = samples[start : start + size]
    heard = amplitude(window, *own)
    if neighbours:
        heard -= max(amplitude(window, *k) for k in neighbours)
    print(f"{heard:.5f}")
PYTHON
}
# The loudest of them (arguments as tone_windows').
loudest_window() {
    tone_windows "$@" | awk 'BEGIN { m = 0 } $1 > m { m = $1 } END { printf "%.5f\n", m }'
}

# Starts a process whose standard input stays open until the test ends (a recording window
# closes, a tone app quits, when theirs does), under the name $1 for its log. Sets `started`.
start_held() {
    local name=$1
    shift
    mkfifo "$work/$name.in"
    "$@" <"$work/$name.in" >"$work/$name.log" 2>&1 &
    started=$!
    pids+=("$started")
    exec {held}>"$work/$name.in"
}

[[ -n "${DISPLAY:-}" ]] || fail "run it under scripts/with-display.sh --window-manager"

export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$HOME" && mkdir -m 0700 "$XDG_RUNTIME_DIR"
# The test build carries the address sanitizer; Qt's and fontconfig's caches at exit are not
# leaks of ours.
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1"
defaults="$XDG_CONFIG_HOME/vellomira/defaults.json"
index="$XDG_DATA_HOME/app.vellomira/ClipboardHistory/index.json"
