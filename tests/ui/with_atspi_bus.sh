#!/usr/bin/env bash
# Runs a command as it would run on a desktop with a screen reader: on an X server (Xvfb), in a
# D-Bus session of its own with the accessibility bus started, and with Qt's accessibility bridge
# switched on (QT_LINUX_ACCESSIBILITY_ALWAYS_ON, as a screen reader's presence does).
# Ends with 77 (skipped) where the machine has no D-Bus session daemon or no accessibility bus.
set -euo pipefail

if [ "${1:-}" = "--inside" ]; then
    shift
    # The accessibility bus is started on demand: asking for its address starts it.
    if ! dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
            org.a11y.Bus.GetAddress >/dev/null 2>&1; then
        echo "SKIP: the accessibility bus (org.a11y.Bus, at-spi2-core) does not start here" >&2
        exit 77
    fi
    export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
    export QT_ACCESSIBILITY=1
    export NO_AT_BRIDGE=0
    unset QT_QPA_PLATFORM
    exec "$@"
fi

for tool in dbus-run-session dbus-send; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "SKIP: $tool is missing (tools/install-deps installs it)" >&2
        exit 77
    fi
done
if [ ! -x /usr/libexec/at-spi-bus-launcher ]; then
    echo "SKIP: at-spi2-core is not installed (tools/install-deps installs it)" >&2
    exit 77
fi
exec bash "$(dirname "$0")/../with_xvfb.sh" dbus-run-session -- bash "$0" --inside "$@"
