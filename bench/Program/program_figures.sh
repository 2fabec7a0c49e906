#!/usr/bin/env bash
# Figures of the real program, built in release mode, beside its peers in the same run, each
# repetition running the program and then its peer (CopyQ for the clipboard history, pactl for
# the mixer's URLs):
#  - in the tray (a login-item start next to a tray host, when `trayer` is installed): start to
#    the tray item shown with its menu; then, every utility switched on over ten thousand
#    history entries, idle CPU and wakes over 60 s beside CopyQ in the same tray holding ten
#    thousand entries, and beside the least any program that checks a number every half second
#    costs (tick_floor: a Qt timer, and a thread that only sleeps); then the resident memory of a
#    start with the clipboard history alone on;
#  - the first letter typed after start, over 10,000 and 100,000 entries: the program started,
#    left until it rests, its panel opened with its hot key, then a letter typed into it and the
#    time to the first and the last change of the panel's lower half (where the results are),
#    and the same for the next letter; CopyQ likewise, its window shown with `copyq show` (it
#    keeps at most 10,000 entries, so it has no figure at 100,000);
#  - a volume URL handed to the running program by a second start (`vellomira
#    'vellomira://mixer/volume?...'`) until the sound server reports the stream's new volume,
#    beside `pactl set-sink-input-volume` (needs the sound server of
#    scripts/with-test-services.sh and the stand-in player), and until the second start returns,
#    its request handed over and answered, beside pactl's return;
#  - on a display without a tray (a plain start opens the main window): start to the window
#    shown, then, the window closed, idle CPU and wakes over 60 s and resident memory;
#  - an owner that takes the clipboard a thousand times a second (clipboard_owner.py beside this
#    script, which answers every read): the CPU of the program, the clipboard history alone on,
#    over 10 s of it, beside CopyQ's;
#  - another program's copy of a text while the history panel is open: from the copy to the
#    first change of the panel's lower half (the probe takes the clipboard and answers reads).
# Idle CPU is the scheduler's count of nanoseconds run over every thread of the program and
# of the processes it started (CopyQ watches the clipboard from a process of its own); wakes are
# their threads' voluntary context switches, each a sleep ended, and the CPU per wake is the one
# divided by the other (what a wake costs, the wakes being nearly all of what runs when idle);
# memory is resident memory, of
# the processes it started too. CopyQ's figures are named like the program's ("every
# utility" is the program's side) so that each stands beside its counterpart.
# Every figure line starts with "figure:"; scripts/bench.sh sums them up.
# Usage: program_figures.sh <program> <bench_program> <first_change_probe> <tick_floor> [<tone_app>]
#   (under scripts/with-display.sh --window-manager; REPETITIONS and IDLE_SECONDS, 5 and 60
#   unless set, shorten a trial run)
set -euo pipefail
# A desktop session has a session bus; without one, the program's first D-Bus call would start
# one through the display (and leave it running), which is no part of its start.
if [[ -z ${DBUS_SESSION_BUS_ADDRESS:-} ]]; then
    exec dbus-run-session -- "$0" "$@"
fi
program=$1
bench=$2
probe=$3
tick_floor=$4
tone_app=${5:-}
repetitions=${REPETITIONS:-5}
idle_seconds=${IDLE_SECONDS:-60}

# A home of its own, the processes it starts stopped at exit: as for the end-to-end tests.
source "$(dirname "$0")/../../tests/App/end_to_end_common.sh"
mkdir -p "$(dirname "$defaults")" "$(dirname "$index")"
# The utilities named switched on (one the program does not build ignores its key), and a
# history limit of $limit (ten thousand entries unless set: the default keeps a thousand).
limit=count:10000
switch_on() {
    {
        printf '{"vellomira.onboarding.completed": true'
        printf ', "vellomira.features.clipboard-history.limit": "%s"' "$limit"
        for id in "$@"; do
            printf ', "vellomira.features.%s.enabled": true' "$id"
        done
        printf '}'
    } >"$defaults"
}
every_utility=(right-click-focus finder-cut finder-keys clipboard-history app-volume)
switch_on "${every_utility[@]}"
"$bench" --write-history "$index" 10000

milliseconds_since() { echo $((($(date +%s%N) - $1) / 1000000)); }
figure() { echo "figure: $*"; }

# A process and every process it started.
process_tree() {
    local all=("$1") i=0 child
    while ((i < ${#all[@]})); do
        for child in $(cat /proc/"${all[i]}"/task/*/children 2>/dev/null); do
            all+=("$child")
        done
        i=$((i + 1))
    done
    echo "${all[@]}"
}
# "<thread> <nanoseconds run> <wakes>" of every thread of a process tree so far, one a line.
thread_counts() {
    local pid task
    for pid in $(process_tree "$1"); do
        for task in /proc/"$pid"/task/*; do
            {
                printf '%s ' "${task##*/}"
                awk '{printf "%d ", $1}' "$task/schedstat"
                awk '/^voluntary_ctxt_switches/ {print $2}' "$task/status"
            } 2>/dev/null || true
        done
    done
}
# "<nanoseconds run> <wakes>" of a process tree between two of those lists, counted by thread:
# a thread that ended between them (Qt ends its pool's threads after half a minute) takes away
# nothing, and one that started counts whole.
counts_between() {
    awk 'NR == FNR {ns[$1] = $2; wakes[$1] = $3; next}
         NF == 3 {total += $2 - ns[$1]; woken += $3 - wakes[$1]}
         END {printf "%d %d\n", total, woken}' "$1" "$2"
}
# "<nanoseconds run> <wakes>" of a process tree over `seconds`.
cpu_and_wakes_over() {
    thread_counts "$1" >"$work/counts.before"
    sleep "$2"
    thread_counts "$1" >"$work/counts.after"
    counts_between "$work/counts.before" "$work/counts.after"
}
# Waits until a process tree has run less than 1 % of a core over half a second (start-up and
# the work that follows it are over), at most a minute.
wait_until_resting() {
    local ns
    for _ in $(seq 120); do
        read -r ns _ < <(cpu_and_wakes_over "$1" 0.5)
        ((ns >= 5000000)) || return 0
    done
}
# Idle CPU (% of one core) and wakes per second of a process tree over $idle_seconds, 5 s
# after it rests.
idle_figures() {
    local pid=$1 what=$2 ns wakes
    wait_until_resting "$pid"
    sleep 5
    read -r ns wakes < <(cpu_and_wakes_over "$pid" "$idle_seconds")
    figure "$what: idle CPU over $idle_seconds s: $(awk -v ns="$ns" -v s="$idle_seconds" \
        'BEGIN {printf "%.3f", 100 * ns / (s * 1e9)}') % of one core"
    figure "$what: idle wakes: $(awk -v n="$wakes" -v s="$idle_seconds" \
        'BEGIN {printf "%.2f", n / s}') per second"
    if ((wakes > 0)); then
        figure "$what: idle CPU per wake: $(awk -v ns="$ns" -v n="$wakes" \
            'BEGIN {printf "%.1f", ns / n / 1000}') µs"
    fi
}
# The resident memory of a process tree (CopyQ's clipboard watcher is a process of its own).
resident() {
    local pid kilobytes=0
    for pid in $(process_tree "$1"); do
        kilobytes=$((kilobytes + $(awk '/VmRSS/ {print $2}' "/proc/$pid/status" 2>/dev/null ||
            echo 0)))
    done
    awk -v kilobytes="$kilobytes" 'BEGIN {printf "%.1f MB", kilobytes / 1024}'
}

stop() {
    local kept=() pid
    kill "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
    for pid in "${pids[@]}"; do
        [[ $pid == "$1" ]] || kept+=("$pid")
    done
    pids=("${kept[@]}")
}

# The program started from the tray's login item; sets `app`.
start_program() {
    "$program" --login-item >>"$work/program.log" 2>&1 &
    app=$!
    pids+=("$app")
}

# CopyQ, with a configuration and history of its own in the test home; sets `peer`.
copyq_ready() { copyq eval 1 >/dev/null 2>&1; }
start_copyq() {
    copyq >>"$work/copyq.log" 2>&1 &
    peer=$!
    pids+=("$peer")
    within 60 copyq_ready || fail "CopyQ did not start"
}
stop_copyq() {
    copyq exit >/dev/null 2>&1 || true
    within 30 bash -c "! kill -0 $peer 2>/dev/null" || kill "$peer" 2>/dev/null || true
    stop "$peer"
}
# CopyQ's history: `count` entries of the texts the program's history holds, the newest first
# (it keeps at most 10,000). Its command line unescapes "\n", so the script builds none.
fill_copyq() {
    start_copyq
    copyq config maxitems "$1" >/dev/null
    copyq eval '
        var count = parseInt(str(arguments[1]));
        for (var i = count - 1; i >= 0; i -= 500) {
            var batch = [];
            for (var j = i; j > i - 500 && j >= 0; --j)
                batch.push("Entrada número " + j + " del historial");
            add.apply(this, batch);
        }' "$1"
    [[ $(copyq size) == "$1" ]] || fail "CopyQ holds $(copyq size) entries, not $1"
    stop_copyq
}
have_copyq=false
if command -v copyq >/dev/null; then
    have_copyq=true
else
    echo "CopyQ: not measured (it is not installed: scripts/deps.sh bench)"
fi

if command -v trayer >/dev/null; then
    trayer --edge top --align right --widthtype pixel --width 200 --height 24 \
        >"$work/trayer.log" 2>&1 &
    tray=$!
    pids+=("$tray")
    panel=""
    for _ in $(seq 100); do
        panel=$(xdotool search --classname '^panel$' 2>/dev/null | head -n1) && [[ -n $panel ]] &&
            break
        sleep 0.05
    done
    [[ -n $panel ]] || { echo "the tray host did not start" >&2; exit 1; }

    # The status item is built with its menu, then shown: once its window sits in the tray,
    # the menu is ready.
    start=$(date +%s%N)
    start_program
    until xwininfo -tree -id "$panel" 2>/dev/null | grep -q '("vellomira" '; do
        kill -0 "$app" || { echo "the program ended" >&2; exit 1; }
        sleep 0.005
    done
    figure "tray: start to tray item and menu ready: $(milliseconds_since "$start") ms"
    stop "$app"

    if $have_copyq; then
        fill_copyq 10000
    fi
    for repetition in $(seq "$repetitions"); do
        start_program
        idle_figures "$app" "tray, every utility, 10000 entries, program"
        figure "tray, every utility, 10000 entries, program: resident memory, idle: $(resident "$app")"
        stop "$app"
        if $have_copyq; then
            start_copyq
            idle_figures "$peer" "tray, every utility, 10000 entries, CopyQ"
            figure "tray, every utility, 10000 entries, CopyQ: resident memory, idle: $(resident "$peer")"
            stop_copyq
        fi
        for floor in qt thread; do
            "$tick_floor" "$floor" >>"$work/tick_floor.log" 2>&1 &
            ticker=$!
            pids+=("$ticker")
            idle_figures "$ticker" "idle floor, $([[ $floor == qt ]] && echo "a Qt timer" ||
                echo "a thread woken") every 0.5 s"
            stop "$ticker"
        done
    done

    # The memory figure as asked: the clipboard history alone on, its entries loaded and saved
    # once (a start saves the index a second later), then idle.
    switch_on clipboard-history
    start_program
    sleep 10
    figure "tray, history only: resident memory, idle, 10000 entries: $(resident "$app")"
    stop "$app"
    stop "$tray"
else
    echo "tray: not measured (trayer is not installed: scripts/deps.sh bench)"
fi

# An owner that takes the clipboard over and over: what watching it costs.
owner_figures() {
    local pid=$1 what=$2 ns rate
    wait_until_resting "$pid"
    python3 "$(dirname "$0")/clipboard_owner.py" 1000 12 >"$work/owner.out" &
    owner=$!
    pids+=("$owner")
    # Its first second, as it starts, is not counted.
    sleep 1
    read -r ns _ < <(cpu_and_wakes_over "$pid" 10)
    wait "$owner" || fail "the clipboard owner failed"
    read -r _ rate <"$work/owner.out"
    figure "clipboard owner, 1000 copies a second, $what: CPU: $(awk -v ns="$ns" \
        'BEGIN {printf "%.1f", 100 * ns / 10e9}') % of one core"
    figure "clipboard owner, 1000 copies a second, $what: copies made: $rate per second"
}
switch_on clipboard-history
for repetition in $(seq "$repetitions"); do
    start_program
    owner_figures "$app" program
    stop "$app"
    if $have_copyq; then
        start_copyq
        owner_figures "$peer" CopyQ
        stop_copyq
    fi
done

# The first letters typed after start, into the history panel and into CopyQ's window.
history_panel() {
    xdotool search --onlyvisible --name '^Historial del portapapeles$' 2>/dev/null | head -n1
}
copyq_window() { xdotool search --onlyvisible --classname '^copyq$' 2>/dev/null | head -n1; }
# Two letters typed one after the other into window $1: "first letter" and "next letter",
# each as "<first change> <last change>" milliseconds.
type_two_letters() {
    local window=$1 what=$2 times
    wait_until_resting "$3"
    times=$("$probe" "$window" 7) || fail "$what: the first letter changed nothing"
    figure "$what: first letter, first change: ${times% *} ms"
    figure "$what: first letter, last change: ${times#* } ms"
    times=$("$probe" "$window" 3) || fail "$what: the next letter changed nothing"
    figure "$what: next letter, first change: ${times% *} ms"
    figure "$what: next letter, last change: ${times#* } ms"
}
# The program's history panel, opened with its hot key once the program rests; sets `window`.
open_history_panel() {
    window=""
    for _ in $(seq 10); do
        xdotool key super+alt+v
        within 5 history_panel >/dev/null && window=$(history_panel) && [[ -n $window ]] && break
    done
    [[ -n $window ]] || fail "the hot key did not show the history panel"
}
for entries in 10000 100000; do
    # Ten thousand entries are the largest count limit; a hundred thousand, a second apart,
    # are all within the year of "days:365".
    limit=$([[ $entries == 10000 ]] && echo count:10000 || echo days:365)
    switch_on clipboard-history
    "$bench" --write-history "$index" "$entries"
    if $have_copyq && ((entries <= 10000)); then
        fill_copyq "$entries"
    fi
    for repetition in $(seq "$repetitions"); do
        start_program
        wait_until_resting "$app"
        open_history_panel
        type_two_letters "$window" "search, $entries entries, program" "$app"
        stop "$app"
        if $have_copyq && ((entries <= 10000)); then
            start_copyq
            wait_until_resting "$peer"
            copyq show
            within 20 copyq_window >/dev/null && window=$(copyq_window) && [[ -n $window ]] ||
                fail "CopyQ did not show its window"
            type_two_letters "$window" "search, $entries entries, CopyQ" "$peer"
            stop_copyq
        fi
    done
done
limit=count:10000
"$bench" --write-history "$index" 10000

# Another program's copy of a text while the history panel is open, until the panel shows it.
switch_on clipboard-history
for repetition in $(seq "$repetitions"); do
    start_program
    wait_until_resting "$app"
    open_history_panel
    wait_until_resting "$app"
    times=$("$probe" "$window" --copy "Copia número $repetition hecha con el panel abierto") ||
        fail "the copy changed nothing in the panel"
    figure "copy with the panel open, program: first change: ${times% *} ms"
    stop "$app"
done

# A volume URL handed over by a second start, beside pactl, until the sound server reports the
# stream's new volume.
sink_input_volume() {
    pactl list sink-inputs | awk -v app="$1" '
        /^Sink Input #/ {volume = ""}
        /^\tVolume:/ {volume = $0}
        index($0, "application.id = \"" app "\"") {print volume; exit}'
}
sink_input_id() {
    pactl list sink-inputs | awk -v app="$1" '
        /^Sink Input #/ {id = substr($3, 2)}
        index($0, "application.id = \"" app "\"") {print id; exit}'
}
# Milliseconds from running the command that follows until the volume of the stream of $1
# differs from what it was; the milliseconds until the command returned (for a second start, its
# request handed over and answered) in $work/returned.
volume_round_trip() {
    local app_id=$1 before start
    shift
    before=$(sink_input_volume "$app_id")
    start=$(date +%s%N)
    "$@" >>"$work/program.log" 2>&1 || { echo "FAILED: $* failed" >&2; return 1; }
    milliseconds_since "$start" >"$work/returned"
    until [[ $(sink_input_volume "$app_id") != "$before" ]]; do
        (($(milliseconds_since "$start") < 20000)) ||
            { echo "FAILED: $* changed no volume" >&2; return 1; }
    done
    milliseconds_since "$start"
}
if [[ -n $tone_app ]] && pactl info >/dev/null 2>&1; then
    tone=org.example.Tono
    # The mixer on, its explanation accepted in an earlier run, and another application turned
    # down, so that the mixer watches what plays from its start: a URL for an application it
    # does not watch, without a window of its own, does nothing.
    cat >"$defaults" <<'JSON'
{
    "vellomira.onboarding.completed": true,
    "vellomira.features.app-volume.enabled": true,
    "vellomira.features.app-volume.permissionExplained": "true",
    "vellomira.features.app-volume.levels": "{\"org.example.Otra\":{\"muted\":false,\"percent\":50}}"
}
JSON
    start_held tone "$tone_app" --name Tono --id "$tone" --amplitude 0.1
    within 30 bash -c "[[ -n \$(pactl list sink-inputs | grep '$tone') ]]" ||
        fail "the stand-in player did not play"
    start_program
    wait_until_resting "$app"
    # Not counted: the first URL after start.
    volume_round_trip "$tone" "$program" "vellomira://mixer/volume?app=$tone&percent=90" \
        >/dev/null || exit 1
    sleep 1
    stream=$(sink_input_id "$tone")
    for repetition in $(seq "$repetitions"); do
        percent=$((repetition % 2 == 0 ? 30 : 60))
        milliseconds=$(volume_round_trip "$tone" "$program" \
            "vellomira://mixer/volume?app=$tone&percent=$percent") || exit 1
        figure "volume URL: program: $milliseconds ms"
        figure "volume URL, command returned: program: $(<"$work/returned") ms"
        sleep 1
        milliseconds=$(volume_round_trip "$tone" pactl set-sink-input-volume "$stream" \
            "$((percent + 5))%") || exit 1
        figure "volume URL: pactl: $milliseconds ms"
        figure "volume URL, command returned: pactl: $(<"$work/returned") ms"
        sleep 1
    done
    stop "$app"
else
    echo "volume URL: not measured (needs the sound server of scripts/with-test-services.sh)"
fi
switch_on "${every_utility[@]}"

# No tray: a plain start after onboarding opens the window.
start=$(date +%s%N)
"$program" &
app=$!
pids+=("$app")
# Polled here: `xdotool search --sync` waits half a second between its tries.
until xdotool search --onlyvisible --name '^Vellomira$' >/dev/null 2>&1; do
    kill -0 "$app" || { echo "the program ended" >&2; exit 1; }
    sleep 0.005
done
figure "window: start to main window shown: $(milliseconds_since "$start") ms"
xdotool search --onlyvisible --name '^Vellomira$' key ctrl+w 2>/dev/null || true
idle_figures "$app" "window closed, every utility, 10000 entries, program"
figure "window closed, every utility, 10000 entries, program: resident memory, idle: $(resident "$app")"
