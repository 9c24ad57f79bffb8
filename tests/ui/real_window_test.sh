#!/usr/bin/env bash
# The real program in a real X window (Xvfb): it starts, its window captioned "Tavik 1.2"
# appears, and a click on CLOSE ends the process with status 0.
set -euo pipefail

run_on_display() {
    local tavik=$1
    env -u QT_QPA_PLATFORM "$tavik" &
    local pid=$!
    local window=""
    for _ in $(seq 100); do
        window=$(xdotool search --name '^Tavik 1\.2$' 2>/dev/null | head -n1 || true)
        [ -n "$window" ] && break
        sleep 0.1
    done
    if [ -z "$window" ]; then
        echo "no window captioned 'Tavik 1.2' appeared" >&2
        kill "$pid" 2>/dev/null || true
        return 1
    fi
    # CLOSE: Panel1 at (2, 2), the button at (316, 8) inside it, 75 x 25.
    sleep 0.3
    xdotool mousemove --window "$window" $((2 + 316 + 37)) $((2 + 8 + 12)) click 1
    for _ in $(seq 100); do
        if ! kill -0 "$pid" 2>/dev/null; then
            local status=0
            wait "$pid" || status=$?
            if [ "$status" -ne 0 ]; then
                echo "tavik ended with status $status after a click on CLOSE, not 0" >&2
                return 1
            fi
            echo "tavik ended with status 0"
            return 0
        fi
        sleep 0.1
    done
    echo "tavik still runs after a click on CLOSE" >&2
    kill "$pid" 2>/dev/null || true
    return 1
}
if [ "${1:-}" = "--on-display" ]; then
    run_on_display "${2:?}"
else
    tavik=${1:?usage: real_window_test.sh PATH-TO-TAVIK}
    exec bash "$(dirname "$0")/../with_xvfb.sh" bash "$0" --on-display "$tavik"
fi
