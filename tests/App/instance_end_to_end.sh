#!/usr/bin/env bash
# One program per session, whatever the other starts meet: a running program that does not
# answer, starts at the same moment, requests too large to hand over, a directory where the
# socket goes, a temporary folder that is not private, connections that never bring a request,
# and a save that finds no file descriptor free. The real program, on a display with a window
# manager of its own (scripts/with-display.sh --window-manager), with the history switched on.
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
# Runs one more start to its end; its status in `status`, what it said in $work/second.log.
second_start() {
    status=0
    timeout 60 "$program" "$@" >"$work/second.log" 2>&1 || status=$?
}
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
deadline=$((SECONDS + 60))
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

echo "connections that never bring a request neither hold the program nor keep others out"
socket="$XDG_RUNTIME_DIR/app.vellomira.instance"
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

echo "with a directory where the socket goes, later starts still never run a second program"
mkdir "$socket"
start_first
within 120 grep -q "no es un socket" "$work/program.log" || fail "the first start did not say it takes no requests"
second_start
[[ $status == 1 ]] || fail "a second start beside a directory at the socket ended with $status"
alive "$app" || fail "the first program ended"
stop_first
rmdir "$socket"

echo "a temporary folder of another user or open to others is never used"
shared_tmp="$work/tmp"
mkdir -p "$shared_tmp"
ours="$shared_tmp/vellomira-$(id -u)"
mkdir -m 0777 "$ours"
chmod 0777 "$ours"
status=0
env -u XDG_RUNTIME_DIR TMPDIR="$shared_tmp" timeout 60 "$program" >"$work/second.log" 2>&1 || status=$?
[[ $status == 1 ]] || fail "a start with a loose temporary folder ended with $status"
grep -q "la pueden abrir otros" "$work/second.log" || fail "no message for a loose folder"
[[ -z $(ls -A "$ours") ]] || fail "the loose folder was used: $(ls -A "$ours")"
if [[ $(id -u) == 0 ]]; then
    chmod 0700 "$ours"
    chown 65534:65534 "$ours"
    status=0
    env -u XDG_RUNTIME_DIR TMPDIR="$shared_tmp" timeout 60 "$program" >"$work/second.log" 2>&1 || status=$?
    [[ $status == 1 ]] || fail "a start with another user's temporary folder ended with $status"
    [[ -z $(ls -A "$ours") ]] || fail "another user's folder was used"
fi

echo "1 passed, 0 failed"
