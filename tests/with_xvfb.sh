#!/usr/bin/env bash
# Runs a command on an X server of its own (Xvfb, one 1024x768 screen of 24 bits) and stops the
# server after it, waiting until the server has gone.
#
# The server chooses its display number itself (-displayfd): it takes the first number whose lock
# it can create, and says the number only once it accepts connections. A display number chosen
# beforehand from the lock files (as xvfb-run -a does) can be taken by another server in the
# meantime, or still be in the hands of a server that is shutting down, which then removes the
# new server's socket on its way out; the program under test then finds no display.
#
# The server accepts only clients with its cookie, kept in a file of the run's own.
# usage: with_xvfb.sh COMMAND [ARGUMENT...]   ends with 77 (skipped) where Xvfb or xauth is missing
set -euo pipefail

for tool in Xvfb xauth mcookie; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "SKIP: $tool is missing (tools/install-deps installs it)" >&2
        exit 77
    fi
done

dir=$(mktemp -d)
xvfb=""
stop_server() {
    if [ -n "$xvfb" ]; then
        kill "$xvfb" 2>/dev/null || true
        wait "$xvfb" 2>/dev/null || true
    fi
    rm -rf "$dir"
}
trap stop_server EXIT

# The server reads every cookie of its file whatever display it names; the client looks the
# cookie up by the display's number, added once the number is known.
cookie=$(mcookie)
touch "$dir/auth"
xauth -q -f "$dir/auth" add :0 . "$cookie"
Xvfb -displayfd 3 -auth "$dir/auth" -nolisten tcp -screen 0 1024x768x24 \
    3>"$dir/display" 2>"$dir/server.log" &
xvfb=$!
for _ in $(seq 300); do
    [ -s "$dir/display" ] && break
    if ! kill -0 "$xvfb" 2>/dev/null; then
        echo "with_xvfb: Xvfb did not start:" >&2
        cat "$dir/server.log" >&2
        xvfb=""
        exit 1
    fi
    sleep 0.05
done
number=$(head -n1 "$dir/display")
if [ -z "$number" ]; then
    echo "with_xvfb: Xvfb named no display in 15 s" >&2
    exit 1
fi
xauth -q -f "$dir/auth" add ":$number" . "$cookie"

status=0
DISPLAY=":$number" XAUTHORITY="$dir/auth" "$@" || status=$?
exit "$status"
