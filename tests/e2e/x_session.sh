# Sourced: a private X server with a window manager for the test or benchmark that sources it.
#   x_session_start WIDTHxHEIGHT   starts Xvfb and openbox on a free display and exports DISPLAY
#   x_session_stop                 ends them (also registered for the script's exit)
#   x_session_health               what a failure should know of them: whether each still runs
# What openbox says goes to $X_SESSION_LOG when it is set.
x_session_pids=()

x_session_stop() {
    for p in "${x_session_pids[@]}"; do kill "$p" 2>/dev/null || true; done
    x_session_pids=()
}

x_session_start() {
    local display
    for _ in $(seq 20); do
        display=$((90 + RANDOM % 800))
        [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ] || break
    done
    # (-noreset: by default the server resets when its last client leaves, and a window manager
    # that connects just after the readiness probe has left is turned away)
    Xvfb ":$display" -screen 0 "${1}x24" -nolisten tcp -noreset >/dev/null 2>&1 &
    x_session_pids+=($!)
    export DISPLAY=":$display"
    for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break || sleep 0.1; done
    openbox >>"${X_SESSION_LOG:-/dev/null}" 2>&1 &
    x_session_pids+=($!)
    for _ in $(seq 50); do wmctrl -m >/dev/null 2>&1 && break || sleep 0.1; done
    wmctrl -m >/dev/null 2>&1 || { echo "FAIL: no window manager on :$display"; exit 1; }
    unset QT_QPA_PLATFORM
}

x_session_health() {
    local p status names=(Xvfb openbox) i=0
    for p in "${x_session_pids[@]}"; do
        if kill -0 "$p" 2>/dev/null; then
            status="runs"
        else
            status="gone"
        fi
        printf '%s %s; ' "${names[$i]:-?}" "$status"
        i=$((i + 1))
    done
    wmctrl -m >/dev/null 2>&1 && printf 'window manager answers' || printf 'no window manager answers'
}
