#!/usr/bin/env bash
# The real program on a real X server (Xvfb) while a 1 GiB file converts: two screenshots of the
# window taken at least a second apart differ in the status bar's progress bar, the caption shows
# the percentage, and STOP ends the run with the file whole: the same inode, size, blocks and
# times as before and the same text, its old FILE.bak unchanged, no temporary file left in the
# folder.
#
# The input is sparse (a little EUC-JP text, then a hole), so it costs no disk. The conversion is
# made slow with tests/ui/slow_read_shim.c (every 64 KiB read of the folder's files sleeps 3 ms:
# at least 49 s for the whole file on any machine), and the test stops it after a few percent.
# Usage: real_window_progress_test.sh PATH-TO-TAVIK PATH-TO-SHIM
set -euo pipefail

fail() { echo "FAIL: $*" >&2; exit 1; }
skip() { echo "SKIP: $*"; exit 77; }

# Panel1 at (2, 2); CONVERT and CLOSE at (241, 8) and (316, 8) inside it, 75 x 25. The status
# bar: y 326, 22 px high.
click_convert() { xdotool mousemove --window "$1" $((2 + 241 + 37)) $((2 + 8 + 12)) click 1; }
click_close() { xdotool mousemove --window "$1" $((2 + 316 + 37)) $((2 + 8 + 12)) click 1; }
status_bar() { # WINDOW FILE: a picture of the window's status bar
    import -window "$1" -crop 410x22+0+326 +repage "$2"
}

percent_of() { # WINDOW: the percentage in the caption, or "" when it shows none
    local name
    name=$(xdotool getwindowname "$1" 2>/dev/null || true)
    if [[ $name =~ ^Tavik\ 1\.2\ -\ ([0-9]+)%$ ]]; then
        echo "${BASH_REMATCH[1]}"
    fi
}

wait_for_percent() { # WINDOW AT-LEAST: waits (a minute at most) until the caption shows it
    local p
    for _ in $(seq 600); do
        p=$(percent_of "$1")
        if [ -n "$p" ] && [ "$p" -ge "$2" ]; then
            echo "$p"
            return 0
        fi
        sleep 0.1
    done
    return 1
}

make_input() { # PATH: 1 GiB, EUC-JP text in its first bytes and a hole after them
    for _ in $(seq 200); do printf '\xa4\xb3\xa4\xf3\xa4\xcb\xa4\xc1\xa4\xcf\n'; done >"$1"
    truncate -s 1G "$1"
}

run_on_display() {
    local tavik=$1 shim=$2
    pid=""
    work=$(mktemp -d)
    trap 'kill "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
    local dir=$work/files original=$work/original.txt shots=$work/shots
    mkdir "$dir" "$shots"
    dir=$(realpath "$dir")
    local file=$dir/large.txt
    make_input "$file"
    make_input "$original"
    printf 'an old backup\n' >"$file.bak"
    cp "$file.bak" "$work/original.bak"
    # Inode, size, blocks in use, change and modification times: the file can only come to
    # differ from its original through a write (new times, blocks in the hole) or a replacement
    # (another inode). Reading the whole hole back would cost seconds.
    local file_before bak_before
    file_before=$(stat -c '%i %s %b %Y %Z' "$file")
    bak_before=$(stat -c '%i %s %Y %Z' "$file.bak")

    env -u QT_QPA_PLATFORM LD_PRELOAD="$shim" TAVIK_SLOW_READ_DIR="$dir" TAVIK_SLOW_READ_MS=3 \
        "$tavik" "$file" &
    pid=$!
    local window=""
    for _ in $(seq 100); do
        window=$(xdotool search --pid "$pid" --name '^Tavik 1\.2$' 2>/dev/null | head -n1 || true)
        [ -n "$window" ] && break
        sleep 0.1
    done
    [ -n "$window" ] || fail "no window captioned 'Tavik 1.2' appeared"
    sleep 0.5
    click_convert "$window"

    local first second
    first=$(wait_for_percent "$window" 1) || fail "the caption never showed a percentage"
    status_bar "$window" "$shots/first.png"
    sleep 1
    # The bar is 150 px for 100 %, its text counts MiB: 2 % more moves both.
    second=$(wait_for_percent "$window" $((first + 2))) ||
        fail "the percentage stayed at $first% (caption: $(xdotool getwindowname "$window"))"
    local differ="" pixels=""
    for _ in $(seq 40); do
        status_bar "$window" "$shots/second.png"
        pixels=$(compare -metric AE "$shots/first.png" "$shots/second.png" null: 2>&1 || true)
        if [[ $pixels =~ ^[0-9]+$ ]] && [ "$pixels" -gt 0 ]; then
            differ=yes
            break
        fi
        sleep 0.25
    done
    [ -n "$differ" ] || fail "the status bar looked the same at $first% and at $second%"
    [ "$second" -lt 50 ] || fail "the run went too far before STOP: $second%"
    echo "caption at ${first}% and ${second}%: $pixels pixels of the status bar changed"

    click_convert "$window" # STOP
    local ended=""
    for _ in $(seq 600); do
        [ "$(xdotool getwindowname "$window" 2>/dev/null || true)" = "Tavik 1.2" ] &&
            { ended=yes; break; }
        sleep 0.1
    done
    [ -n "$ended" ] || fail "the caption still shows a percentage after STOP"

    [ "$(stat -c '%i %s %b %Y %Z' "$file")" = "$file_before" ] ||
        fail "FILE was replaced or written: $file_before, now $(stat -c '%i %s %b %Y %Z' "$file")"
    cmp -s -n 65536 "$file" "$original" || fail "FILE's text differs from the original after STOP"
    [ "$(stat -c '%i %s %Y %Z' "$file.bak")" = "$bak_before" ] || fail "FILE.bak was replaced"
    cmp -s "$file.bak" "$work/original.bak" || fail "FILE.bak changed"
    local left
    left=$(cd "$dir" && ls -A | sort | tr '\n' ' ')
    [ "$left" = "large.txt large.txt.bak " ] || fail "the folder holds more than before: $left"

    click_close "$window"
    for _ in $(seq 100); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    local status=0
    wait "$pid" || status=$?
    [ "$status" -eq 0 ] || fail "tavik ended with status $status after CLOSE"
    echo "PASS: STOP left the file whole, its backup unchanged, nothing else in the folder"
}

if [ "${1:-}" = "--on-display" ]; then
    run_on_display "${2:?}" "${3:?}"
else
    tavik=${1:?usage: real_window_progress_test.sh PATH-TO-TAVIK PATH-TO-SHIM}
    shim=${2:?usage: real_window_progress_test.sh PATH-TO-TAVIK PATH-TO-SHIM}
    for tool in xdotool import compare truncate; do
        command -v "$tool" >/dev/null || skip "$tool is missing (tools/install-deps installs it)"
    done
    exec bash "$(dirname "$0")/../with_xvfb.sh" bash "$0" --on-display "$tavik" "$shim"
fi
