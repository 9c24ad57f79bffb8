#!/usr/bin/env bash
# The generated desktop entry and AppStream metainfo under the validators desktops use.
# Skips (status 77) where a validator is not installed.
set -euo pipefail
desktop=${1:?usage: desktop_files_test.sh DESKTOP-ENTRY METAINFO}
metainfo=${2:?}
for tool in desktop-file-validate appstreamcli; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
desktop-file-validate "$desktop"
appstreamcli validate --no-net --pedantic "$metainfo"
grep -qx 'Exec=tavik %F' "$desktop"
grep -qx 'MimeType=text/plain;' "$desktop"
grep -q '^Name\[ja\]=' "$desktop"
grep -q '^Comment\[ja\]=' "$desktop"
grep -qx 'Keywords=.*EUC-JP;.*Shift_JIS;.*文字コード;.*改行;.*' "$desktop"
echo PASS
