#!/usr/bin/env bash
# The Debian package made from this build (CPack): lintian finds no error; `apt-get install
# ./tavik_*.deb` installs it; both programs run from /usr/bin; the desktop entry, icons, metainfo
# and manual pages are where desktops and man look; `apt-get remove` leaves none of its files
# behind. The machine is left as it was: packages that the install pulled in are purged again.
# Runs as root on a machine with apt-get; skips (status 77) elsewhere, and where a tavik package
# is installed already (the test would remove it).
set -euo pipefail
build=${1:?usage: deb_package_test.sh BUILD-FOLDER}

skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || skip "installing a package needs root"
for tool in apt-get dpkg-query cpack dpkg-shlibdeps; do
    command -v "$tool" >/dev/null || skip "$tool is not installed"
done
if dpkg-query -W -f='${Status}' tavik 2>/dev/null | grep -q 'ok installed'; then
    skip "a tavik package is installed on this machine"
fi

work=$(mktemp -d)
installed=0
before=$work/packages-before
dpkg-query -W -f='${Package}\n' | sort >"$before"
cleanup() {
    if [ "$installed" = 1 ]; then
        DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq tavik >/dev/null 2>&1 || true
    fi
    local pulled
    pulled=$(comm -13 "$before" <(dpkg-query -W -f='${Package}\n' | sort) | grep -vx tavik || true)
    if [ -n "$pulled" ]; then
        # shellcheck disable=SC2086
        DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq $pulled >/dev/null 2>&1 || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

(cd "$build" && cpack -G DEB -B "$work" >/dev/null) || fail "cpack could not make the package"
deb=$(ls "$work"/tavik_*.deb)
dpkg-deb --field "$deb" Depends | grep -q 'libqt6widgets6' ||
    fail "the dependencies do not come from the shared libraries: $(dpkg-deb --field "$deb" Depends)"

# lintian reads the package while apt-get installs it.
lintian_pid=""
if command -v lintian >/dev/null; then
    lintian --tag-display-limit 0 "$deb" >"$work/lintian.txt" 2>&1 &
    lintian_pid=$!
else
    echo "lintian is not installed: its check is left out"
fi

installed=1
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$deb" \
    </dev/null >"$work/install.log" 2>&1 || { cat "$work/install.log"; fail "apt-get install"; }

version=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM /usr/bin/tavik --version) ||
    fail "tavik --version"
[[ $version =~ ^Tavik\ [0-9.]+$ ]] || fail "tavik --version said: $version"
/usr/bin/tavik-convert --help | grep -q -- '--euc-to-sjis' || fail "tavik-convert --help"
for file in /usr/share/applications/tavik.desktop \
    /usr/share/icons/hicolor/scalable/apps/tavik.svg \
    /usr/share/icons/hicolor/{16x16,32x32,48x48,64x64,128x128}/apps/tavik.png \
    /usr/share/man/man1/tavik.1.gz /usr/share/man/man1/tavik-convert.1.gz \
    /usr/share/doc/tavik/copyright; do
    [ -f "$file" ] || fail "$file is missing"
done
metainfo=$(ls /usr/share/metainfo/*.metainfo.xml |
    xargs grep -l '<launchable type="desktop-id">tavik.desktop' || true)
[ -n "$metainfo" ] || fail "no metainfo for tavik.desktop in /usr/share/metainfo"
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate /usr/share/applications/tavik.desktop || fail "installed desktop entry"
fi
if command -v appstreamcli >/dev/null; then
    appstreamcli validate --no-net "$metainfo" >"$work/appstream.txt" 2>&1 ||
        { cat "$work/appstream.txt"; fail "installed metainfo $metainfo"; }
fi
dpkg -L tavik >"$work/files"
if [ -n "$lintian_pid" ]; then
    wait "$lintian_pid" || true
    echo "lintian:"
    grep -v 'root privileges' "$work/lintian.txt" || true
    if grep -q '^E: ' "$work/lintian.txt"; then
        fail "lintian reports errors"
    fi
fi

DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq tavik >/dev/null 2>&1 || fail "apt-get remove"
installed=0
status=$(dpkg-query -W -f='${Status}' tavik 2>/dev/null || true)
[ -z "$status" ] || [[ $status == *not-installed* ]] ||
    fail "after apt-get remove the package is still '$status' (files of its own are left)"
while IFS= read -r path; do
    if [ -e "$path" ] && [ ! -d "$path" ]; then
        fail "$path stays after apt-get remove"
    fi
done <"$work/files"
echo PASS
