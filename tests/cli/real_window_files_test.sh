#!/usr/bin/env bash
# The real program with file names on its command line, on a real X server (Xvfb):
#   - `tavik --version` and `--help` answer without any display; an unknown option is named;
#   - two names, one Japanese and one that is not valid UTF-8, arrive in the list: CONVERT
#     converts both under their exact names;
#   - three names, the middle one missing: CONVERT converts the first, stops at the second with
#     the error box, and leaves the third alone, so the names arrived in their order; the run's
#     report box then names the third as untouched.
set -euo pipefail

fail() { echo "FAIL: $*" >&2; exit 1; }

window_of() { # PID: the id of the window captioned "Tavik 1.2"
    local window=""
    for _ in $(seq 100); do
        window=$(xdotool search --pid "$1" --name '^Tavik 1\.2$' 2>/dev/null | head -n1 || true)
        [ -n "$window" ] && { echo "$window"; return 0; }
        sleep 0.1
    done
    return 1
}

# Panel1 at (2, 2); the buttons at (241, 8) and (316, 8) inside it, 75 x 25.
click_convert() { xdotool mousemove --window "$1" $((2 + 241 + 37)) $((2 + 8 + 12)) click 1; }
click_close() { xdotool mousemove --window "$1" $((2 + 316 + 37)) $((2 + 8 + 12)) click 1; }

wait_for_file() {
    for _ in $(seq 100); do
        [ -e "$1" ] && return 0
        sleep 0.1
    done
    return 1
}

wait_for_end() { # PID
    for _ in $(seq 100); do
        if ! kill -0 "$1" 2>/dev/null; then
            wait "$1"
            return $?
        fi
        sleep 0.1
    done
    kill "$1" 2>/dev/null || true
    fail "tavik still runs after CLOSE"
}

euc=$'\xa4\xb3\xa4\xf3\n'           # こん in EUC-JP
sjis=$'\x82\xb1\x82\xf1\n\x1a'      # the same in Shift_JIS, with the end-of-file mark

run_on_display() {
    local tavik=$1 dir
    dir=$(mktemp -d)
    trap 'rm -rf "$dir"' RETURN

    local message
    message=$("$tavik" --bogus-option 2>&1 >/dev/null) && fail "an unknown option was accepted"
    [[ $message == *bogus-option* ]] || fail "the message does not name the option: $message"

    local japanese=$dir/$'\xe3\x83\xa1\xe3\x83\xa2.txt' latin1=$dir/$'caf\xe9 \xff.txt'
    printf '%s' "$euc" >"$japanese"
    printf '%s' "$euc" >"$latin1"
    (cd "$dir" && exec env -u QT_QPA_PLATFORM "$tavik" "$japanese" "$(basename "$latin1")") &
    local pid=$! window
    window=$(window_of "$pid") || fail "no window appeared"
    sleep 0.5
    click_convert "$window"
    wait_for_file "$latin1.bak" || fail "the name that is not UTF-8 was not converted"
    wait_for_file "$japanese.bak" || fail "the Japanese name was not converted"
    [ "$(cat "$japanese")" = "$(printf '%s' "$sjis")" ] || fail "wrong content after CONVERT"
    cmp -s "$japanese" "$latin1" || fail "the two files differ after CONVERT"
    click_close "$window"
    wait_for_end "$pid" || fail "tavik ended with status $?"

    local first=$dir/first.txt third=$dir/third.txt
    printf '%s' "$euc" >"$first"
    printf '%s' "$euc" >"$third"
    env -u QT_QPA_PLATFORM "$tavik" "$first" "$dir/missing.txt" "$third" &
    pid=$!
    window=$(window_of "$pid") || fail "no window appeared"
    sleep 0.5
    click_convert "$window"
    wait_for_file "$first.bak" || fail "the first name was not converted"
    local box=""
    for _ in $(seq 100); do
        box=$(xdotool search --pid "$pid" --name '^Tavik$' 2>/dev/null | head -n1 || true)
        [ -n "$box" ] && break
        sleep 0.1
    done
    [ -n "$box" ] || fail "no error box for the missing file"
    [ ! -e "$third.bak" ] || fail "the third name was converted past the missing one"
    xdotool key --window "$box" Return
    sleep 0.5 # the error box is gone before the report box is looked for
    # Return closes the report box; a window that is still being made may refuse the key, so
    # it is sent until no report box is left.
    local seen=0 report
    for _ in $(seq 100); do
        report=$(xdotool search --onlyvisible --pid "$pid" --name '^Tavik$' 2>/dev/null |
            grep -v -x "$box" | head -n1 || true)
        if [ -z "$report" ]; then
            [ "$seen" = 1 ] && break
        else
            seen=1
            xdotool key --window "$report" Return 2>/dev/null || true
        fi
        sleep 0.1
    done
    [ "$seen" = 1 ] || fail "no report box for the file left untouched"
    sleep 0.3
    click_close "$window"
    wait_for_end "$pid" || fail "tavik ended with status $?"
    echo "PASS"
}

if [ "${1:-}" = "--on-display" ]; then
    run_on_display "${2:?}"
else
    tavik=${1:?usage: real_window_files_test.sh PATH-TO-TAVIK}
    version=$(env -u DISPLAY -u QT_QPA_PLATFORM "$tavik" --version) || fail "--version failed"
    [[ $version =~ ^Tavik\ [0-9]+\.[0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "--version said: $version"
    env -u DISPLAY -u QT_QPA_PLATFORM "$tavik" --help | grep -q 'PATH' || fail "--help"
    exec bash "$(dirname "$0")/../with_xvfb.sh" bash "$0" --on-display "$tavik"
fi
