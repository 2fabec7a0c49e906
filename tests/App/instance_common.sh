# Sourced by the single-instance tests of the real program: the history on in its settings, where
# its locks are, and the starts the tests make beside the running program.
source "$(dirname "${BASH_SOURCE[0]}")/end_to_end_common.sh"

mkdir -p "$(dirname "$defaults")"
cat >"$defaults" <<'EOF'
{
    "vellomira.onboarding.completed": true,
    "vellomira.features.clipboard-history.enabled": true
}
EOF

# The locks beside the history and beside the settings; the holder writes its socket's path in
# them.
data_lock="$XDG_DATA_HOME/app.vellomira/app.vellomira.lock"
settings_lock="$XDG_CONFIG_HOME/vellomira/app.vellomira.lock"

alive() { kill -0 "$1" 2>/dev/null; }
# The running program's own saves of its history are over: the index stays the same for three
# seconds. A program just started may still save it on a busy machine; only a change after that
# can be another start's.
history_settled() {
    local first
    first=$(md5sum <"$index")
    sleep 3
    [[ $(md5sum <"$index") == "$first" ]]
}
# Starts the first program, without a window (a login-item start), and waits until its history
# runs and it takes requests.
start_first() {
    "$program" --login-item >>"$work/program.log" 2>&1 &
    app=$!
    pids+=("$app")
    copy "primera copia $RANDOM"
}
stop_first() {
    kill -CONT "$app" 2>/dev/null || true
    kill -TERM "$app"
    within 120 bash -c "! kill -0 $app 2>/dev/null" || fail "the program did not end"
    wait "$app" || fail "the program ended with status $?"
}
# The refusal window of the start $1: a visible window of the process the start runs it in,
# found by its process id as the desktop finds it. Empty while there is none.
refusal_window_of() {
    local shower
    for shower in $(pgrep -P "$1" || true); do
        windows_found --onlyvisible --pid "$shower" | head -n1 || true
    done
}
# What the window $1 shows as its text, selected and copied as a person would: a click on the
# text's first line, Ctrl+A, Ctrl+C.
window_text() {
    local left top width before="antes de copiar $RANDOM"
    printf '%s' "$before" | xclip -selection clipboard
    read -r left top width < <(xwininfo -id "$1" | awk '/Absolute upper-left X/ {x = $NF}
        /Absolute upper-left Y/ {y = $NF} /Width:/ {w = $NF} END {print x, y, w}')
    xdotool windowactivate --sync "$1"
    xdotool mousemove --sync $((left + width * 3 / 5)) $((top + 18)) click 1
    xdotool key ctrl+a ctrl+c
    within 120 bash -c "[[ \$(xclip -o -selection clipboard 2>/dev/null) != '$before' ]]" ||
        fail "the window's text was not copied"
    xclip -o -selection clipboard
}
# Runs one more start to its end, in the environment `env` makes of the arguments before the
# program's own after "--" (none: this one's); its status in `status`, what it said on standard
# error in $work/second.log, the milliseconds it took to hand over or to say that it would not in
# `took`. A refused start also shows what it said in a window, on this display: its title goes
# in $work/window.title and its text in $work/window.txt (neither is there without a window),
# and the window is closed with the key in `close_with` (Return, its button, unless set).
second_start_in() {
    local environment=()
    while (($#)) && [[ $1 != -- ]]; do
        environment+=("$1")
        shift
    done
    shift
    rm -f "$work/window.title" "$work/window.txt"
    # Emptied before the start runs: what an earlier start said is not this one's word.
    : >"$work/second.log"
    local began start window="" deadline=$((SECONDS + 120))
    began=$(date +%s%N)
    took=""
    env "${environment[@]}" "$program" "$@" >"$work/second.log" 2>&1 &
    start=$!
    pids+=("$start")
    while alive "$start" && [[ -z $window ]]; do
        ((SECONDS < deadline)) || fail "a start neither ended nor showed a window in 120 s"
        [[ -n $took || ! -s $work/second.log ]] || took=$((($(date +%s%N) - began) / 1000000))
        window=$(refusal_window_of "$start")
        [[ -n $window ]] || sleep 0.02
    done
    [[ -n $took ]] || took=$((($(date +%s%N) - began) / 1000000))
    if [[ -n $window ]]; then
        xprop -id "$window" _NET_WM_NAME | sed -n 's/^_NET_WM_NAME(UTF8_STRING) = "\(.*\)"$/\1/p' \
            >"$work/window.title"
        window_text "$window" >"$work/window.txt"
        xdotool key "${close_with:-Return}"
        within 120 bash -c "! kill -0 $start 2>/dev/null" || fail "closing the window did not end the start"
    fi
    status=0
    wait "$start" || status=$?
}
# Whether a start said $1 both on standard error and in its window.
said() {
    grep -qF "$1" "$work/second.log" && grep -qF "$1" "$work/window.txt"
}
second_start() { second_start_in -- "$@"; }
first_text() {
    /usr/bin/python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["items"][0]["text"])' "$index"
}
