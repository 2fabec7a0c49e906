#!/usr/bin/env bash
# One program per user and data, whatever the other starts meet: a running program that does not
# answer, starts at the same moment on a machine whose every core is busy, starts made while the
# program quits, starts whose environment names another runtime folder or none, requests too
# large to hand over, a directory where the socket goes, a link or a folder where a lock goes, a
# program of the earlier version still running or started beside this one, a temporary folder
# that is not private, a home folder too long for a socket's path, folders that cannot be
# written, a HOME of another user, connections that never bring a request, and a save that finds
# no file descriptor free. Each refused start also shows what it said in a window, which is
# found, read and closed as a person would. The real program, on a display with a window manager
# of its own (scripts/with-display.sh --window-manager), with the history on.
# Usage: instance_end_to_end.sh <program>
set -euo pipefail

program=$1
source "$(dirname "$0")/instance_common.sh"

echo "a stopped program is not answered for: the second start says so and runs nothing"
start_first
before=$(md5sum <"$index")
kill -STOP "$app"
started=$SECONDS
second_start
echo "  the second start gave up after $((SECONDS - started)) s"
[[ $status == 1 ]] || fail "the second start ended with $status beside a stopped program"
said "no responde" || fail "the second start did not say why: $(cat "$work/second.log")"
[[ $(md5sum <"$index") == "$before" ]] || fail "the history was written while its program was stopped"
kill -CONT "$app"
second_start
[[ $status == 0 ]] || fail "the program, going on again, did not take a reopen ($status)"
alive "$app" || fail "the first program ended"
stop_first

echo "of six starts at the same moment on a machine whose every core is busy, one runs and five hand over"
# The five wait for the one that runs for as long as it starts, however long that takes here.
busy=()
for _ in $(seq "$(nproc)"); do
    yes >/dev/null &
    busy+=($!)
    pids+=($!)
done
started=$SECONDS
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
echo "  the five handed over after $((SECONDS - started)) s"
kill "${busy[@]}"
wait "${busy[@]}" 2>/dev/null || true
app=${running[0]}
copy "tras seis inicios"
stop_first

echo "a start made while the program quits waits for it to end, then runs"
# At once after the quit, and while the program, once it has begun to quit, is held up three
# seconds (stopped meanwhile, as a program waiting for a helper that does not answer stands
# still).
start_first
for round in 1 2 3 4 5 held; do
    kill -TERM "$app"
    if [[ $round == held ]]; then
        # It takes back where it takes requests as it begins to quit.
        for ((look = 0; look < 1000000; look++)); do
            [[ -s $data_lock ]] || break
        done
        kill -STOP "$app" 2>/dev/null || fail "the program ended before it could be held up"
    fi
    "$program" --login-item >>"$work/program.log" 2>&1 &
    next=$!
    pids+=("$next")
    if [[ $round == held ]]; then
        sleep 3
        alive "$next" || fail "a start made while the program was held up in its quit did not wait"
        kill -CONT "$app"
    fi
    within 120 bash -c "! kill -0 $app 2>/dev/null" || fail "the program did not end"
    wait "$app" || fail "the program ended with status $?"
    app=$next
    copy "abierto tras salir, $round"
    alive "$app" || fail "the start made while the program quit ended ($round)"
done

echo "requests too large to hand over are refused by the start that has them"
long_url="vellomira://mixer/volume?app=$(head -c 70000 /dev/zero | tr '\0' a)"
second_start "$long_url"
[[ $status == 2 ]] || fail "a 70,000-character URL ended with $status"
said "demasiado largas o demasiadas" || fail "no message for a long URL"
many=()
for i in $(seq 3000); do many+=("vellomira://mixer/mute?app=a$i"); done
second_start "${many[@]}"
[[ $status == 2 ]] || fail "3,000 URLs ended with $status"
alive "$app" || fail "the first program ended"

echo "starts whose environment names another runtime folder, or none, hand over to the program"
within 120 history_settled || fail "the program kept saving its history"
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
# The program at rest, spending under a tenth of a core over a second: what it still does for
# the steps before (the window the reopen above opens, say) is none of the idle connections'.
at_rest() {
    local before
    before=$(cpu)
    sleep 1
    (($(cpu) - before < $(getconf CLK_TCK) / 10))
}
prlimit --pid "$app" --nofile=1024:1024
within 120 at_rest || fail "the program did not come to rest before the idle connections"
/usr/bin/python3 - "$socket" "$work/idle.ready" <<'PY' &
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
# Taking them in is counted too: it costs a few ticks, and a program that spins once it has no
# descriptor left for one does so while it takes them.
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
        if prlimit --pid "$app" --nofile="$lowest_free:1024" 2>/dev/null; then
            [[ -e $work/limited ]] || touch "$work/limited"
        fi
        sleep 0.05
    done
) &
holder=$!
pids+=("$holder")
# A busy machine may take a while to run the holder's first round.
within 120 test -e "$work/limited" || fail "no limit of descriptors could be set on the program"
# The same text again moves its entry to the top: a save of the index and no new file.
printf '%s' "uno sin descriptores" | xclip -selection clipboard
sleep 4
[[ $(first_text) == "dos sin descriptores" ]] ||
    fail "the save was made without a descriptor: $(first_text)"
rm "$holding"
wait "$holder" 2>/dev/null || true
alive "$app" || fail "the program ended while no descriptor was free"
prlimit --pid "$app" --nofile=1024:1024
within 180 bash -c "[[ \$(/usr/bin/python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))[\"items\"][0][\"text\"])' '$index') == 'uno sin descriptores' ]]" ||
    fail "the history stopped on the failed save"
stop_first

echo "with a directory where the socket goes, later starts are told at once that it takes no requests"
mkdir "$socket"
start_first
within 120 grep -q "no es un socket" "$work/program.log" || fail "the first start did not say it takes no requests"
second_start
[[ $status == 1 ]] || fail "a second start beside a directory at the socket ended with $status"
said "no recibe peticiones" || fail "the second start did not say why: $(cat "$work/second.log")"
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
        found="es un enlace simbólico"
    else
        mkdir "$path"
        found="es una carpeta"
    fi
    second_start
    [[ $status == 1 ]] || fail "a start with a $kind at $path ended with $status"
    said "$path $found" || fail "no message for a $kind: $(cat "$work/second.log")"
    ((took < 8000)) || fail "a start with a $kind at the lock took $took ms"
    [[ ! -e $work/elsewhere ]] || fail "the link was followed"
    rm -d "$path"
done
# Where the earlier version kept its lock, a link is nothing to a start: it is neither followed
# nor replaced.
rm "$XDG_RUNTIME_DIR/app.vellomira.lock"
ln -s "$work/elsewhere" "$XDG_RUNTIME_DIR/app.vellomira.lock"
start_first
second_start
[[ $status == 0 ]] || fail "a reopen beside a link where the lock was kept ended with $status"
stop_first
[[ -L $XDG_RUNTIME_DIR/app.vellomira.lock && ! -e $work/elsewhere ]] ||
    fail "the link where the earlier version kept its lock was followed or replaced"
rm "$XDG_RUNTIME_DIR/app.vellomira.lock"

echo "a refused start shows what it said in a window until it is closed, where a person sees one"
rm "$data_lock"
mkdir "$data_lock"
for closing in Return alt+F4; do
    close_with=$closing second_start
    [[ $status == 1 ]] || fail "a refused start whose window was closed with $closing ended with $status"
    [[ $(cat "$work/window.title") == Vellomira ]] || fail "the window's title is $(cat "$work/window.title")"
    [[ $(cat "$work/window.txt") == "$(cat "$work/second.log")" ]] ||
        fail "the window said \"$(cat "$work/window.txt")\", not what the start wrote"
done
for start in "-u DISPLAY" "QT_QPA_PLATFORM=offscreen"; do
    # shellcheck disable=SC2086
    second_start_in $start --
    [[ $status == 1 ]] || fail "a refused start with env $start ended with $status"
    [[ ! -e $work/window.txt ]] || fail "a refused start with env $start showed a window"
    grep -qF "$data_lock es una carpeta" "$work/second.log" ||
        fail "a refused start with env $start said: $(cat "$work/second.log")"
    ((took < 8000)) || fail "a refused start with env $start took $took ms"
done
rmdir "$data_lock"

echo "beside a program of the earlier version, a start hands over to it and runs nothing"
# A stand-in for the program of the version before the locks went beside the data, as it ran: its
# lock held in its temporary folder, its socket beside it, where it writes each whole request it
# reads into $work/earlier.requests and answers it as the program did, with "ok", or else closes
# the connection, as a program that speaks another language would.
start_earlier() {
    local reply=$1 folder=$2
    rm -f "$work/earlier.ready" "$work/earlier.requests"
    /usr/bin/python3 - "$folder" "$reply" "$work/earlier.requests" "$work/earlier.ready" <<'PY' &
import fcntl, os, socket, sys
folder, reply, requests, ready = sys.argv[1:]
lock = os.open(os.path.join(folder, "app.vellomira.lock"), os.O_RDWR | os.O_CREAT, 0o600)
fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
path = os.path.join(folder, "app.vellomira.instance")
if os.path.lexists(path):
    os.unlink(path)
server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
server.bind(path)
os.chmod(path, 0o600)
server.listen(16)
open(ready, "w").close()
while True:
    connection, _ = server.accept()
    request = b""
    while not request.endswith(b"\n\n"):
        chunk = connection.recv(4096)
        if not chunk:
            break
        request += chunk
    with open(requests, "ab") as written:
        written.write(request)
    if reply == "ok":
        connection.sendall(b"ok\n")
    connection.close()
PY
    earlier=$!
    pids+=("$earlier")
    within 120 test -e "$work/earlier.ready" || fail "the stand-in for the earlier program did not start"
}
stop_earlier() {
    kill "$earlier"
    wait "$earlier" 2>/dev/null || true
}
within 120 history_settled || fail "the program kept saving its history"
before=$(md5sum <"$index")
start_earlier ok "$XDG_RUNTIME_DIR"
second_start
[[ $status == 0 && ! -s $work/second.log ]] ||
    fail "a start beside the earlier program ended with $status: $(cat "$work/second.log")"
echo "  handed over to the earlier program in $took ms"
second_start "vellomira://mixer/panel"
[[ $status == 0 ]] || fail "a start with a URL beside the earlier program ended with $status"
printf 'reopen\n\nopen\nvellomira://mixer/panel\n\n' | cmp -s - "$work/earlier.requests" ||
    fail "the earlier program was handed: $(cat -A "$work/earlier.requests")"
[[ $(md5sum <"$index") == "$before" ]] || fail "the history was written beside the earlier program"
stop_earlier
# Without a runtime folder, the earlier program kept its lock in its own temporary folder.
earlier_tmp="$work/earlier-tmp"
mkdir -p -m 0700 "$earlier_tmp/vellomira-$(id -u)"
chmod 0700 "$earlier_tmp/vellomira-$(id -u)"
start_earlier ok "$earlier_tmp/vellomira-$(id -u)"
second_start_in -u XDG_RUNTIME_DIR TMPDIR="$earlier_tmp" --
[[ $status == 0 ]] || fail "a start beside the earlier program in the temporary folder ended with $status"
printf 'reopen\n\n' | cmp -s - "$work/earlier.requests" ||
    fail "the earlier program in the temporary folder was handed: $(cat -A "$work/earlier.requests")"
stop_earlier
start_earlier close "$XDG_RUNTIME_DIR"
second_start
[[ $status == 1 ]] || fail "a start beside an earlier program that closes on it ended with $status"
said "Vellomira ya está abierto, pero es una versión anterior" ||
    fail "a start beside an earlier program that closes on it said: $(cat "$work/second.log")"
stop_earlier
# Once it has ended, what it left is nothing to a start.
start_first
second_start
[[ $status == 0 ]] || fail "a reopen after the earlier program ended ended with $status"
stop_first

echo "a start of the earlier version, made while this program runs, hands over to it"
# A stand-in for a start of the version before the locks went beside the data, as it was made: it
# takes its lock in the runtime folder exclusively and runs (status 3), or, finding it held, hands
# its request to the socket beside it, trying again while nothing listens there yet, and waits
# ten seconds for the answer.
earlier_version_start() {
    /usr/bin/python3 - "$XDG_RUNTIME_DIR" <<'PY'
import fcntl, os, socket, sys, time
folder = sys.argv[1]
lock = os.open(os.path.join(folder, "app.vellomira.lock"),
               os.O_RDWR | os.O_CREAT | os.O_NOFOLLOW | os.O_CLOEXEC, 0o600)
try:
    fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
    sys.exit(3)
except BlockingIOError:
    pass
deadline = time.monotonic() + 10
while True:
    connection = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    try:
        connection.connect(os.path.join(folder, "app.vellomira.instance"))
        break
    except (FileNotFoundError, ConnectionRefusedError):
        connection.close()
        if time.monotonic() > deadline:
            sys.exit("Vellomira ya está abierto, pero no responde.")
        time.sleep(0.05)
connection.settimeout(10)
connection.sendall(b"reopen\n\n")
answer = b""
try:
    while len(answer) < 3:
        chunk = connection.recv(16)
        if not chunk:
            break
        answer += chunk
except socket.timeout:
    pass
sys.exit(0 if answer == b"ok\n" else "Vellomira ya está abierto, pero no responde.")
PY
}
start_first
status=0
earlier_version_start >"$work/second.log" 2>&1 || status=$?
[[ $status == 0 ]] ||
    fail "a start of the earlier version beside this program ended with $status: $(cat "$work/second.log")"
within 120 window_shown Vellomira || fail "the earlier version's reopen did not reach the program"
alive "$app" || fail "the program ended"
stop_first
status=0
earlier_version_start >"$work/second.log" 2>&1 || status=$?
[[ $status == 3 ]] || fail "a start of the earlier version did not run once this program ended ($status)"

echo "without a runtime folder, a temporary folder of another user or open to others is never used: the program takes requests beside its lock"
shared_tmp="$work/tmp"
mkdir -p "$shared_tmp"
ours="$shared_tmp/vellomira-$(id -u)"
mkdir -m 0777 "$ours"
chmod 0777 "$ours"
loose=("open to others")
[[ $(id -u) != 0 ]] || loose+=("of another user")
for kind in "${loose[@]}"; do
    if [[ $kind == "of another user" ]]; then
        chmod 0700 "$ours"
        chown 65534:65534 "$ours"
    fi
    env -u XDG_RUNTIME_DIR TMPDIR="$shared_tmp" "$program" --login-item >>"$work/program.log" 2>&1 &
    app=$!
    pids+=("$app")
    copy "sin carpeta temporal propia: $kind"
    socket=$(head -n1 "$data_lock")
    [[ $socket == "$XDG_DATA_HOME"/app.vellomira/app.vellomira.*.instance && -S $socket ]] ||
        fail "the program beside a temporary folder $kind takes requests at $socket"
    # Starts with the same environment, and with a runtime folder, find it there.
    second_start_in -u XDG_RUNTIME_DIR TMPDIR="$shared_tmp" -- "vellomira://mixer/panel"
    [[ $status == 0 && ! -s $work/second.log ]] ||
        fail "a start beside a temporary folder $kind ended with $status: $(cat "$work/second.log")"
    second_start "vellomira://mixer/panel"
    [[ $status == 0 ]] || fail "a start with a runtime folder ended with $status: $(cat "$work/second.log")"
    [[ -z $(ls -A "$ours") ]] || fail "the temporary folder $kind was used: $(ls -A "$ours")"
    stop_first
    [[ ! -e $socket ]] || fail "the socket beside the lock was left behind"
done
# A home folder so long that no socket's path beside the locks fits in the 107 bytes the kernel
# takes: the program takes requests there all the same, and starts with the same home, with a
# runtime folder or without, find it.
long_home="$work/$(printf 'carpeta-personal-de-nombre-largo-%.0s' 1 2 3)"
((${#long_home} >= 100)) || fail "the long home is only ${#long_home} characters long"
mkdir -p "$long_home/.config/vellomira"
cp "$defaults" "$long_home/.config/vellomira/defaults.json"
long_env=(-u XDG_DATA_HOME -u XDG_CONFIG_HOME HOME="$long_home")
env -u XDG_RUNTIME_DIR "${long_env[@]}" TMPDIR="$shared_tmp" "$program" --login-item \
    >>"$work/program.log" 2>&1 &
app=$!
pids+=("$app")
XDG_DATA_HOME="$long_home/.local/share" index="$long_home/.local/share/app.vellomira/ClipboardHistory/index.json" \
    copy "en una carpeta personal de nombre largo"
socket=$(head -n1 "$long_home/.local/share/app.vellomira/app.vellomira.lock")
[[ $socket == "$long_home"/.local/share/app.vellomira/app.vellomira.*.instance && -S $socket ]] ||
    fail "the program in a long home takes requests at $socket"
((${#socket} > 107)) || fail "the socket's path is short enough for the kernel: $socket"
second_start_in -u XDG_RUNTIME_DIR "${long_env[@]}" TMPDIR="$shared_tmp" -- "vellomira://mixer/panel"
[[ $status == 0 && ! -s $work/second.log ]] ||
    fail "a start in the long home ended with $status: $(cat "$work/second.log")"
second_start_in "${long_env[@]}" -- "vellomira://mixer/panel"
[[ $status == 0 && ! -s $work/second.log ]] ||
    fail "a start in the long home with a runtime folder ended with $status: $(cat "$work/second.log")"
[[ -z $(ls -A "$ours") ]] || fail "the temporary folder was used: $(ls -A "$ours")"
stop_first
[[ ! -e $socket ]] || fail "the socket in the long home was left behind"
# Where no folder beside the locks is private either (the user's group may write in both), the
# start says why it cannot take requests, and what to do.
open_folders="$work/open-to-the-group"
mkdir -p "$open_folders/data/app.vellomira" "$open_folders/config/vellomira"
chmod 0775 "$open_folders/data/app.vellomira" "$open_folders/config/vellomira"
second_start_in -u XDG_RUNTIME_DIR TMPDIR="$shared_tmp" XDG_DATA_HOME="$open_folders/data" \
    XDG_CONFIG_HOME="$open_folders/config" --
[[ $status == 1 ]] || fail "a start with nowhere to take requests ended with $status"
said "XDG_RUNTIME_DIR no está definida, y la que usaría en su lugar, $ours, " ||
    fail "no message for a start with nowhere to take requests: $(cat "$work/second.log")"

if [[ $(id -u) == 0 ]]; then
    echo "a start as root with a user's HOME (sudo -E) refuses at once and makes nothing there"
    user_home="$work/user-home"
    mkdir "$user_home"
    chown 65534:65534 "$user_home"
    nobody=$(id -nu 65534)
    home_said="la carpeta personal (HOME) de este inicio, $user_home, es del usuario $nobody, y este inicio es del usuario root"
    data_said="$user_home es del usuario $nobody, y este inicio es del usuario root"
    # Each start's environment, and what it says.
    for start in "-u XDG_DATA_HOME -u XDG_CONFIG_HOME HOME=$user_home|$home_said" \
        "HOME=$user_home|$home_said" \
        "XDG_DATA_HOME=$user_home/.local/share XDG_CONFIG_HOME=$user_home/.config|$data_said"; do
        # shellcheck disable=SC2086
        second_start_in ${start%%|*} --
        [[ $status == 1 ]] || fail "a start as root with env ${start%%|*} ended with $status"
        said "${start#*|}" || fail "a start as root with env ${start%%|*} said: $(cat "$work/second.log")"
        ((took < 8000)) || fail "a start as root with env ${start%%|*} took $took ms to refuse"
        [[ -z $(ls -A "$user_home") ]] || fail "a start as root made $(ls -A "$user_home") in the user's HOME"
    done

    echo "a start as root in another user's data locks nothing there"
    chown 65534:65534 "$XDG_DATA_HOME/app.vellomira"
    second_start
    [[ $status == 1 ]] || fail "a start in another user's data ended with $status"
    said "es del usuario $nobody, y este inicio es del usuario root" ||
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

echo "with folders that cannot be written, the program runs with what it can and says what it cannot keep"
# As a user whom permissions stop: this one, or nobody while the tests run as root, with a copy
# of the program that nobody can reach (the build may lie in a folder of root's own).
as_user=()
unwritable_program=$program
chmod 0755 "$work"
if [[ $(id -u) == 0 ]]; then
    as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
    mkdir "$work/installed"
    cp "$program" "$work/installed/"
    cp -r "$(dirname "$program")/modules" "$work/installed/"
    chmod -R a+rX "$work/installed"
    unwritable_program="$work/installed/$(basename "$program")"
fi
# $1: what cannot be written, the settings' folder or the parent of the history's.
unwritable_start() {
    local base="$work/unwritable-$1"
    local -x HOME="$base/home" XDG_CONFIG_HOME="$base/home/.config"
    local -x XDG_DATA_HOME="$base/home/.local/share" XDG_RUNTIME_DIR="$base/runtime"
    local index="$XDG_DATA_HOME/app.vellomira/ClipboardHistory/index.json"
    local settings="$XDG_CONFIG_HOME/vellomira" kept
    mkdir -p "$settings" "$XDG_DATA_HOME"
    mkdir -m 0700 "$XDG_RUNTIME_DIR"
    cp "$defaults" "$settings/defaults.json"
    ((${#as_user[@]} == 0)) || chown -R 65534:65534 "$base"
    chmod 0755 "$base"
    if [[ $1 == settings ]]; then
        chmod 0500 "$settings"
    else
        chmod 0500 "$XDG_DATA_HOME"
    fi
    kept=$(md5sum <"$settings/defaults.json")
    step_log="$work/unwritable.log"
    "${as_user[@]}" "$unwritable_program" --login-item >"$step_log" 2>&1 &
    app=$!
    pids+=("$app")
    if [[ $1 == settings ]]; then
        message="Vellomira no puede guardar nada en $settings: no tienes permiso para escribir ahí. Se abre con los ajustes que ya tenías, y los cambios que hagas no se guardarán."
        copy "con ajustes que no se pueden guardar"
        grep -qF "$message" "$step_log" || fail "the program did not say what it cannot keep"
        [[ ! -e $settings/app.vellomira.lock ]] || fail "a lock was made in the settings' folder"
    else
        message="Vellomira no puede guardar nada en $XDG_DATA_HOME/app.vellomira: no tienes permiso para escribir ahí. Se abre sin el historial del portapapeles, y lo que ya había ahí queda como estaba."
        within 120 grep -qF "$message" "$step_log" || fail "the program did not say what it cannot keep"
        [[ -z $(ls -A "$XDG_DATA_HOME") ]] || fail "something was made in the folder that cannot be written"
    fi
    # Said in a window too, where a start from the desktop's menu sees it; the program runs on
    # beside it, and closing it is all it asks.
    within 120 bash -c "[[ -n \$(windows_found --onlyvisible --pid $app) ]]" ||
        fail "the program did not show what it cannot keep ($1)"
    notice=$(windows_found --onlyvisible --pid "$app" | head -n1)
    [[ $(xdotool getwindowname "$notice") == Vellomira ]] || fail "the notice is $(xdotool getwindowname "$notice")"
    [[ $(window_text "$notice") == "$message" ]] || fail "the window said something else ($1)"
    xdotool windowactivate --sync "$notice" key Return
    within 120 bash -c "[[ -z \$(windows_found --onlyvisible --pid $app) ]]" || fail "Return did not close the notice ($1)"
    # Still one program: a second start hands its reopen over.
    status=0
    "${as_user[@]}" "$unwritable_program" >"$work/second.log" 2>&1 || status=$?
    [[ $status == 0 ]] || fail "a second start beside unwritable $1 ended with $status: $(cat "$work/second.log")"
    within 120 window_shown Vellomira || fail "the second start's reopen did not reach the program ($1)"
    [[ $(md5sum <"$settings/defaults.json") == "$kept" ]] || fail "the settings changed ($1)"
    alive "$app" || fail "the program beside unwritable $1 ended"
    stop_first
}
unwritable_start settings
unwritable_start data

echo "1 passed, 0 failed"
