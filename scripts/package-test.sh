#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Builds the Debian package and installs it on a clean, minimal Debian 12 made
# with debootstrap, where apt-get must bring its declared dependencies; then
# runs both programs there from the installed files. Needs root and Debian's
# package mirror (CI runs as root).
set -euo pipefail
cd "$(dirname "$0")/.."
[ "$(id -u)" -eq 0 ] || { echo "package-test: needs root" >&2; exit 1; }
deb=$(scripts/package.sh | tail -n 1)

command -v debootstrap >/dev/null ||
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends debootstrap >/dev/null
mirror=${DEBIAN_MIRROR:-http://deb.debian.org/debian}

root=$(mktemp -d /tmp/vt-clean.XXXXXX)
cleanup() {
    umount "$root/dev/pts" "$root/dev" "$root/proc" 2>/dev/null || true
    rm -rf --one-file-system "$root"
}
trap cleanup EXIT

echo "package-test: making a clean Debian 12 in $root"
debootstrap --variant=minbase bookworm "$root" "$mirror" >"$root.log" 2>&1 ||
    { tail -n 20 "$root.log" >&2; rm -f "$root.log"; exit 1; }
rm -f "$root.log"
cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
mount --bind /proc "$root/proc"
mount --bind /dev "$root/dev"
mount --bind /dev/pts "$root/dev/pts"
mkdir -p "$root/work"
cp "$deb" examples/oval.bmp examples/oval.89s "$root/work/"

chroot "$root" /bin/sh -eu -c '
fail() { echo "package-test: $*" >&2; exit 1; }
export DEBIAN_FRONTEND=noninteractive
apt-get update -q >/dev/null 2>&1
apt-get install -y -q /work/'"$(basename "$deb")"' >/dev/null 2>&1
[ -x /usr/bin/vt_conv ] && [ -x /usr/bin/vt_inspect ] || fail "programs not installed"
[ -f /usr/share/man/man1/vt_conv.1 ] && [ -f /usr/share/man/man1/vt_inspect.1 ] || fail "manual pages missing"

/usr/bin/vt_inspect /work/oval.89s >/dev/null || fail "vt_inspect failed on the example track"

status=0
setsid /usr/bin/vt_conv /work/oval.bmp </dev/null >/dev/null 2>&1 || status=$?
[ "$status" -eq 69 ] || fail "vt_conv without a terminal ended with $status, not 69"

# In a terminal without a display: the name is asked, then the window fails to start.
status=0
printf "oval\r" | DISPLAY= script -qec "/usr/bin/vt_conv /work/oval.bmp" /dev/null >/work/run.txt 2>&1 || status=$?
grep -q "Name of track (8 char max) : " /work/run.txt || fail "no name prompt: $(cat /work/run.txt)"
grep -q "BGI Error: Graphics not initialized" /work/run.txt || fail "no graphics error: $(cat /work/run.txt)"
[ "$status" -eq 1 ] || fail "vt_conv without a display ended with $status, not 1"
'
echo "package-test: $(basename "$deb") installs on a clean Debian 12 and both programs run"
