# Sourced, not run: stop_process PID [TENTHS] asks the process to end, kills it after TENTHS tenths
# of a second (50 unless given) and waits for it, so that no ended child is left unwaited.
stop_process() {
    local pid=$1 patience=${2:-50}
    [ -n "$pid" ] || return 0
    kill -0 "$pid" 2> /dev/null || { wait "$pid" 2> /dev/null; return 0; }
    kill -TERM "$pid" 2> /dev/null
    for _ in $(seq "$patience"); do
        kill -0 "$pid" 2> /dev/null || break
        sleep 0.1
    done
    kill -KILL "$pid" 2> /dev/null
    wait "$pid" 2> /dev/null
    return 0
}
