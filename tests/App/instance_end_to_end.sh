#!/usr/bin/env bash
# One program per user and data, whatever the other starts meet: a running program that does not
# answer, starts at the same moment, starts whose environment names another runtime folder or
# none, requests too large to hand over, a directory where the socket goes, a link or a folder
# where a lock goes, a temporary folder that is not private, connections that never bring a
# request, and a save that finds no file descriptor free. The real program, on a display with a
# window manager of its own (scripts/with-display.sh --window-manager), with the history on.
# Usage: instance_end_to_end.sh <program>
set -euo pipefail

program=$1
source "$(dirname "$0")/end_to_end_common.sh"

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
# Runs one more start to its end, in the environment `env` makes of the arguments before the
# program's own after "--" (none: this one's); its status in `status`, what it said in
# $work/second.log, the milliseconds it took in `took`.
second_start_in() {
    local environment=()
    while (($#)) && [[ $1 != -- ]]; do
        environment+=("$1")
        shift
    done
    shift
    local began
    began=$(date +%s%N)
    status=0
    env "${environment[@]}" timeout 60 "$program" "$@" >"$work/second.log" 2>&1 || status=$?
    took=$((($(date +%s%N) - began) / 1000000))
}
second_start() { second_start_in -- "$@"; }
first_text() {
    python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["items"][0]["text"])' "$index"
}

echo "a stopped program is not answered for: the second start says so and runs nothing"
start_first
before=$(md5sum <"$index")
kill -STOP "$app"
started=$SECONDS
second_start
echo "  the second start gave up after $((SECONDS - started)) s"
[[ $status == 1 ]] || fail "the second start ended with $status beside a stopped program"
grep -q "no responde" "$work/second.log" || fail "the second start did not say why: $(cat "$work/second.log")"
[[ $(md5sum <"$index") == "$before" ]] || fail "the history was written while its program was stopped"
kill -CONT "$app"
second_start
[[ $status == 0 ]] || fail "the program, going on again, did not take a reopen ($status)"
alive "$app" || fail "the first program ended"
stop_first

echo "of six starts at the same moment, one runs and five hand over"
starts=()
for _ in 1 2 3 4 5 6; do
    "$program" --login-item >>"$work/program.log" 2>&1 &
    starts+=($!)
    pids+=($!)
done
running=()
ended_well=0
deadline=$((SECONDS + 120))
while ((SECONDS < deadline)); do
    running=()
    for pid in "${starts[@]}"; do
        alive "$pid" && running+=("$pid")
    done
    ((${#running[@]} == 1)) && break
    sleep 0.2
done
((${#running[@]} == 1)) || fail "${#running[@]} of six starts still run"
for pid in "${starts[@]}"; do
    [[ $pid == "${running[0]}" ]] && continue
    wait "$pid" && ended_well=$((ended_well + 1))
done
((ended_well == 5)) || fail "only $ended_well of the five other starts handed over"
app=${running[0]}
copy "tras seis inicios"

echo "requests too large to hand over are refused by the start that has them"
long_url="vellomira://mixer/volume?app=$(head -c 70000 /dev/zero | tr '\0' a)"
second_start "$long_url"
[[ $status == 2 ]] || fail "a 70,000-character URL ended with $status"
grep -q "demasiado largas o demasiadas" "$work/second.log" || fail "no message for a long URL"
many=()
for i in $(seq 3000); do many+=("vellomira://mixer/mute?app=a$i"); done
second_start "${many[@]}"
[[ $status == 2 ]] || fail "3,000 URLs ended with $status"
alive "$app" || fail "the first program ended"

echo "starts whose environment names another runtime folder, or none, hand over to the program"
before=$(md5sum <"$index")
touch "$work/a-file"
loose_tmp="$work/loose-tmp"
mkdir -p "$loose_tmp/vellomira-$(id -u)"
chmod 0777 "$loose_tmp/vellomira-$(id -u)"
# As after su or sudo -u, in an ssh shell without a login session, a cron job or a script with a
# cleaned environment: the same user and home, and no runtime folder, a file as one, one that is
# not private, or no display at all.
for start in "-u XDG_RUNTIME_DIR" "XDG_RUNTIME_DIR=$work/a-file" "XDG_RUNTIME_DIR=$HOME" \
    "-u XDG_RUNTIME_DIR TMPDIR=$loose_tmp" "-i HOME=$HOME PATH=$PATH ASAN_OPTIONS=$ASAN_OPTIONS"; do
    # shellcheck disable=SC2086
    second_start_in $start -- "vellomira://mixer/panel"
    [[ $status == 0 ]] || fail "a start with env $start ended with $status: $(cat "$work/second.log")"
    [[ ! -s $work/second.log ]] || fail "a start with env $start said: $(cat "$work/second.log")"
    echo "  env ${start%% PATH=*}: handed over in $took ms"
done
[[ $(md5sum <"$index") == "$before" ]] || fail "the history was written by another start"
[[ -z $(ls -A "$loose_tmp/vellomira-$(id -u)") ]] || fail "the loose folder was used"
alive "$app" || fail "the first program ended"

echo "a start that would share only the settings hands over too"
second_start_in XDG_DATA_HOME="$work/other-data" --
[[ $status == 0 ]] || fail "a start with other data but the same settings ended with $status"
[[ ! -e $work/other-data/app.vellomira/ClipboardHistory ]] || fail "a second history was made"

echo "connections that never bring a request neither hold the program nor keep others out"
socket=$(head -n1 "$data_lock")
[[ $socket == "$XDG_RUNTIME_DIR"/app.vellomira.*.instance && -S $socket ]] ||
    fail "the lock names no socket of the program: $socket"
[[ $(head -n1 "$settings_lock") == "$socket" ]] || fail "the settings' lock names another socket"
cpu() { awk '{print $14 + $15}' "/proc/$app/stat"; }
prlimit --pid "$app" --nofile=1024:1024
python3 - "$socket" "$work/idle.ready" <<'PY' &
import resource, socket, sys, time
resource.setrlimit(resource.RLIMIT_NOFILE, (4096, 4096))
held = []
for _ in range(1100):
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    s.setblocking(False)
    try:
        s.connect(sys.argv[1])
    except (BlockingIOError, InterruptedError):
        pass
    except OSError:
        s.close()
        continue
    held.append(s)
open(sys.argv[2], "w").close()
time.sleep(30)
PY
idle=$!
pids+=("$idle")
within 120 test -e "$work/idle.ready" || fail "the idle connections were not made"
used=$(cpu)
sleep 3
ticks=$(($(cpu) - used))
((ticks < 150)) || fail "the program spent $ticks ticks of CPU in 3 s on idle connections"
echo "  CPU among 1,100 idle connections: $ticks ticks of $(getconf CLK_TCK) a second, in 3 s"
second_start
[[ $status == 0 ]] || fail "a reopen among idle connections ended with $status"
kill "$idle" 2>/dev/null || true
wait "$idle" 2>/dev/null || true

echo "a save that found no descriptor free is made once they are back"
copy "uno sin descriptores"
copy "dos sin descriptores"
[[ $(first_text) == "dos sin descriptores" ]] || fail "the newest copy is not first"
# The lowest free descriptor number as the limit, taken again and again while the step lasts
# (the program closes files of its own meanwhile): no new file can be opened. The holder stops
# between two limits when told, so that none it was still setting lands after the limit is
# given back.
holding="$work/holding"
touch "$holding"
(
    while [[ -e $holding ]]; do
        lowest_free=0
        while [[ -e /proc/$app/fd/$lowest_free ]]; do lowest_free=$((lowest_free + 1)); done
        prlimit --pid "$app" --nofile="$lowest_free:1024" 2>/dev/null || true
        sleep 0.05
    done
) &
holder=$!
pids+=("$holder")
sleep 1
# The same text again moves its entry to the top: a save of the index and no new file.
printf '%s' "uno sin descriptores" | xclip -selection clipboard
sleep 4
[[ $(first_text) == "dos sin descriptores" ]] ||
    fail "the save was made without a descriptor: $(first_text)"
rm "$holding"
wait "$holder" 2>/dev/null || true
prlimit --pid "$app" --nofile=1024:1024
within 180 bash -c "[[ \$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))[\"items\"][0][\"text\"])' '$index') == 'uno sin descriptores' ]]" ||
    fail "the history stopped on the failed save"
stop_first

echo "with a directory where the socket goes, later starts are told at once that it takes no requests"
mkdir "$socket"
start_first
within 120 grep -q "no es un socket" "$work/program.log" || fail "the first start did not say it takes no requests"
second_start
[[ $status == 1 ]] || fail "a second start beside a directory at the socket ended with $status"
grep -q "no recibe peticiones" "$work/second.log" || fail "the second start did not say why: $(cat "$work/second.log")"
# Nothing is waited for: ten seconds would be the wait for an answer.
((took < 8000)) || fail "the second start took $took ms to say it"
alive "$app" || fail "the first program ended"
stop_first
rmdir "$socket"

echo "a link or a folder where a lock goes refuses the start at once, saying what to do"
for planted in "link $settings_lock" "folder $data_lock"; do
    read -r kind path <<<"$planted"
    # Left by the program's earlier starts.
    rm "$path"
    if [[ $kind == link ]]; then
        ln -s "$work/elsewhere" "$path"
        said="es un enlace simbólico"
    else
        mkdir "$path"
        said="es una carpeta"
    fi
    second_start
    [[ $status == 1 ]] || fail "a start with a $kind at $path ended with $status"
    grep -qF "$path $said" "$work/second.log" || fail "no message for a $kind: $(cat "$work/second.log")"
    ((took < 8000)) || fail "a start with a $kind at the lock took $took ms"
    [[ ! -e $work/elsewhere ]] || fail "the link was followed"
    rm -d "$path"
done
# Where the lock was kept before, a link and a folder are nothing to a start.
ln -s "$work/elsewhere" "$XDG_RUNTIME_DIR/app.vellomira.lock"
start_first
second_start
[[ $status == 0 ]] || fail "a reopen beside a link where the lock was kept ended with $status"
stop_first
rm "$XDG_RUNTIME_DIR/app.vellomira.lock"

echo "a temporary folder of another user or open to others is never used"
shared_tmp="$work/tmp"
mkdir -p "$shared_tmp"
ours="$shared_tmp/vellomira-$(id -u)"
mkdir -m 0777 "$ours"
chmod 0777 "$ours"
second_start_in -u XDG_RUNTIME_DIR TMPDIR="$shared_tmp" --
[[ $status == 1 ]] || fail "a start with a loose temporary folder ended with $status"
grep -q "XDG_RUNTIME_DIR no está definida, y la que usaría en su lugar, $ours, la pueden abrir otros" \
    "$work/second.log" || fail "no message for a loose folder: $(cat "$work/second.log")"
[[ -z $(ls -A "$ours") ]] || fail "the loose folder was used: $(ls -A "$ours")"
if [[ $(id -u) == 0 ]]; then
    chmod 0700 "$ours"
    chown 65534:65534 "$ours"
    second_start_in -u XDG_RUNTIME_DIR TMPDIR="$shared_tmp" --
    [[ $status == 1 ]] || fail "a start with another user's temporary folder ended with $status"
    grep -q "$ours, es del usuario $(id -nu 65534)" "$work/second.log" ||
        fail "no message for another user's folder: $(cat "$work/second.log")"
    [[ -z $(ls -A "$ours") ]] || fail "another user's folder was used"

    echo "a start as root in another user's data locks nothing there"
    chown 65534:65534 "$XDG_DATA_HOME/app.vellomira"
    second_start
    [[ $status == 1 ]] || fail "a start in another user's data ended with $status"
    grep -q "es del usuario $(id -nu 65534), y este inicio es del usuario root" "$work/second.log" ||
        fail "no message for another user's data: $(cat "$work/second.log")"
    chown 0:0 "$XDG_DATA_HOME/app.vellomira"
fi

echo "an executable without the program's body beside it says so and runs nothing"
mkdir "$work/alone"
cp "$program" "$work/alone/vellomira"
status=0
timeout 60 "$work/alone/vellomira" >"$work/second.log" 2>&1 || status=$?
[[ $status == 1 ]] || fail "a start without the program's body ended with $status"
grep -q "falta una parte del programa" "$work/second.log" ||
    fail "no message for a missing body: $(cat "$work/second.log")"

echo "1 passed, 0 failed"
