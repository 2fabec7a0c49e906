# Sourced by the scripts that run commands on a display of their own. start_xvfb <screen> starts
# Xvfb on a display number the server itself finds free (several runs that start at the same
# moment never pick the same one), appends its process id to `pids`, and exports DISPLAY.
# Needs `work` (a folder of this run) and `pids`.
# The server never resets: by default it starts over each time its last client leaves, and a
# client connecting at that moment is dropped (a window manager that was starting while a
# probe for it had just disconnected failed to open the display about once in 70 starts on a
# busy machine).
start_xvfb() {
    local number="$work/display-number"
    Xvfb -noreset -displayfd 3 -screen 0 "$1" -nolisten tcp 3>"$number" >"$work/xvfb.log" 2>&1 &
    pids+=($!)
    for _ in $(seq 100); do
        [[ -s $number ]] && break
        sleep 0.1
    done
    [[ -s $number ]] || { echo "the display did not start" >&2; exit 1; }
    export DISPLAY=":$(head -1 "$number")"
}
