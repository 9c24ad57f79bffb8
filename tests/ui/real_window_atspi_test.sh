#!/usr/bin/env bash
# A screen reader's walk over the real program (Xvfb, a D-Bus session with the accessibility
# bus, Qt's bridge on): the main window with two entries, the second unticked by its item's
# Toggle action as a reader does it, shows its entries, marks and status; F3 then opens the
# preview, whose page and scroll bar a reader can read. Prints both walks.
# usage: real_window_atspi_test.sh PATH-TO-TAVIK [WALK-OUTPUT]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

if [ "${1:-}" != "--on-bus" ]; then
    if ! /usr/bin/python3 -c 'import gi; gi.require_version("Atspi", "2.0")' 2>/dev/null; then
        echo "SKIP: no AT-SPI for Python (gir1.2-atspi-2.0); tools/install-deps installs it"
        exit 77
    fi
    exec bash "$here/with_atspi_bus.sh" bash "$0" --on-bus "$@"
fi
shift
tavik=${1:?usage: real_window_atspi_test.sh PATH-TO-TAVIK [WALK-OUTPUT]}
out=${2:-/dev/null}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
printf 'ABCDEFGHIJKLMNOP\r\n%.0s' $(seq 60) >"$dir/one.txt"
printf 'second file\n' >"$dir/two.txt"

"$tavik" "$dir/one.txt" "$dir/two.txt" &
pid=$!
trap 'kill $pid 2>/dev/null || true; rm -rf "$dir"' EXIT
window=""
for _ in $(seq 100); do
    window=$(xdotool search --name '^Tavik 1\.2$' 2>/dev/null | head -n1 || true)
    [ -n "$window" ] && break
    sleep 0.1
done
[ -n "$window" ] || { echo "no window captioned 'Tavik 1.2' appeared" >&2; exit 1; }
sleep 0.5

# The reader unticks the second entry through its item's action.
/usr/bin/python3 - <<'PY'
import sys, time
import gi
gi.require_version("Atspi", "2.0")
from gi.repository import Atspi
deadline = time.time() + 15
while time.time() < deadline:
    desktop = Atspi.get_desktop(0)
    for a in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(a)
        for w in range(app.get_child_count() if app else 0):
            window = app.get_child_at_index(w)
            if window is None or window.get_name() != "Tavik 1.2":
                continue
            stack = [window]
            while stack:
                node = stack.pop()
                if node.get_role_name() == "list":
                    entry = node.get_child_at_index(1)
                    action = entry.get_action_iface()
                    for i in range(action.get_n_actions()):
                        if action.get_action_name(i) == "Toggle":
                            action.do_action(i)
                            sys.exit(0)
                stack.extend(node.get_child_at_index(i) for i in range(node.get_child_count()))
    time.sleep(0.2)
print("the list's second entry has no Toggle action")
sys.exit(1)
PY
sleep 0.3
status=0
echo "== main window" >"$dir/main.walk"
/usr/bin/python3 "$here/atspi_walk.py" "Tavik 1.2" main:2:1 >>"$dir/main.walk" || status=1
cat "$dir/main.walk"

# The first entry's text: the list starts at y 141 inside its frame, rows 12 high.
xdotool mousemove --window "$window" 120 $((141 + 2 + 6)) click 1
sleep 0.3
xdotool key F3
preview=""
for _ in $(seq 50); do
    preview=$(xdotool search --name '^FormPrev$' 2>/dev/null | head -n1 || true)
    [ -n "$preview" ] && break
    sleep 0.1
done
if [ -z "$preview" ]; then
    echo "F3 opened no preview" >&2
    status=1
else
    sleep 0.5
    echo "== preview" >"$dir/preview.walk"
    /usr/bin/python3 "$here/atspi_walk.py" "FormPrev" preview:3 >>"$dir/preview.walk" || status=1
    cat "$dir/preview.walk"
    xdotool key Escape
fi
cat "$dir"/*.walk >"$out" 2>/dev/null || true
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
exit $status
