# Sourced by the end-to-end tests of the mixer that end the program in other ways than its quit:
# how the program is started there, its guard, and a check that holds for a while (what the
# sound server shows of the stand-in applications' streams is in end_to_end_common.sh).

# Starts the program as at a login, and waits until it has finished starting. Sets `app`.
start() {
    start_program --login-item
    within 120 program_ready || fail "the program did not finish starting"
}
# The guard the program `$1` started; empty while it has none.
guard_of() { ps -o pid=,comm= --ppid "$1" 2>/dev/null | awk '$2 == "vellomira-sound" {print $1; exit}'; }
# The command that follows keeps succeeding for two seconds: a level applied again would have
# changed the stream by then.
keeps() {
    local i
    for i in $(seq 10); do
        "$@" || return 1
        sleep 0.2
    done
}
