# Sourced by the end-to-end tests of the mixer that end the program in other ways than its quit:
# what the sound server shows of the stand-in applications' streams, and the program's guard.

# Starts the program as at a login, and waits until it has finished starting. Sets `app`.
start() {
    start_program --login-item
    within 120 program_ready || fail "the program did not finish starting"
}
# The guard the program `$1` started; empty while it has none.
guard_of() { ps -o pid=,comm= --ppid "$1" 2>/dev/null | awk '$2 == "vellomira-sound" {print $1; exit}'; }
# The stream of the application `$1`: "INDEX VOLUME MUTED", its loudest channel's volume as the
# server counts it (65536 is 100 %); empty without one.
stream_of() {
    pactl -f json list sink-inputs 2>/dev/null | python3 -c '
import json, sys
for stream in json.load(sys.stdin):
    if stream["properties"].get("application.id") == sys.argv[1]:
        loudest = max(channel["value"] for channel in stream["volume"].values())
        print(stream["index"], loudest, "1" if stream["mute"] else "0")
        break
' "$1"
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
# The command that follows keeps succeeding for two seconds: a level applied again would have
# changed the stream by then.
keeps() {
    local i
    for i in $(seq 10); do
        "$@" || return 1
        sleep 0.2
    done
}
