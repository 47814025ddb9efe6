#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Builds the Debian package, checks it with lintian (any error or warning
# fails), builds it again on a clean, minimal Debian 12 made with debootstrap
# from its declared build dependencies alone, and installs it on another such
# system, where apt-get must bring its declared dependencies; there
# scripts/package-checks.sh runs the installed programs; last, the web page
# the package holds is opened from the file system in chromium and must make
# the same bytes as vt_build. Needs root, Debian's package mirror (CI runs as
# root) and the web tests' tools (scripts/setup.sh test web).
set -euo pipefail
cd "$(dirname "$0")/.."
[ "$(id -u)" -eq 0 ] || { echo "package-test: needs root" >&2; exit 1; }
deb=$(scripts/package.sh | tail -n 1)
source=$(dirname "$deb")/vt-conv-$(dpkg-parsechangelog -S Version)

echo "package-test: lintian $(basename "$deb")"
status=0
report=$(lintian --fail-on error,warning "$deb" 2>&1) || status=$?
if [ "$status" -ne 0 ] || grep -q '^[EW]: ' <<<"$report"; then
    echo "$report" >&2
    echo "package-test: lintian finds errors or warnings in the package" >&2
    exit 1
fi

mirror=${DEBIAN_MIRROR:-http://deb.debian.org/debian}
base=$(mktemp -d /tmp/vt-clean.XXXXXX)
systems=()
cleanup() {
    for root in "${systems[@]}"; do
        umount "$root/dev/pts" "$root/dev" "$root/proc" 2>/dev/null || true
        rm -rf --one-file-system "$root"
    done
    rm -rf --one-file-system "$base"
}
trap cleanup EXIT

echo "package-test: making a clean Debian 12"
debootstrap --variant=minbase bookworm "$base" "$mirror" >"$base.log" 2>&1 ||
    { tail -n 20 "$base.log" >&2; rm -f "$base.log"; exit 1; }
rm -f "$base.log"
cp /etc/resolv.conf "$base/etc/resolv.conf" 2>/dev/null || true

# A fresh copy of the clean system, ready to chroot into, with its path in $root.
newSystem() {
    root=$(mktemp -d /tmp/vt-clean.XXXXXX)
    systems+=("$root")
    cp -a "$base/." "$root/"
    mount --bind /proc "$root/proc"
    mount --bind /dev "$root/dev"
    mount --bind /dev/pts "$root/dev/pts"
    mkdir -p "$root/work"
}

echo "package-test: building the package from its declared build dependencies"
newSystem
cp -a "$source" "$root/work/source"
chroot "$root" /bin/sh -eu -c '
export DEBIAN_FRONTEND=noninteractive
apt-get update -q >/dev/null 2>&1
apt-get install -y -q --no-install-recommends build-essential >/dev/null 2>&1
apt-get build-dep -y -q --no-install-recommends /work/source >/work/build.log 2>&1
cd /work/source && dpkg-buildpackage -us -uc -b >>/work/build.log 2>&1
' || {
    tail -n 40 "$root/work/build.log" >&2
    echo "package-test: the package does not build from its declared build dependencies" >&2
    exit 1
}

echo "package-test: installing $(basename "$deb")"
newSystem
cp "$deb" scripts/package-checks.sh examples/oval.bmp examples/oval.89s "$root/work/"
chroot "$root" /bin/bash /work/package-checks.sh "/work/$(basename "$deb")"

# The page as the package holds it, opened from the file system in chromium,
# converts to the same bytes as vt_build.
echo "package-test: the package's web page in chromium"
unpacked=$(mktemp -d /tmp/vt-deb.XXXXXX)
systems+=("$unpacked")
dpkg-deb -x "$deb" "$unpacked"
[ -x build/vt_build ] || scripts/build.sh >/dev/null
[ -d web/node_modules/playwright-core ] ||
    (cd web && npm ci --no-audit --no-fund --ignore-scripts >/dev/null)
VT_SITE="$unpacked/usr/share/vt-conv/web" node --test \
    --test-name-pattern='opened from the file system' tests/web/browser.test.mjs >"$unpacked.log" 2>&1 ||
    { cat "$unpacked.log" >&2; rm -f "$unpacked.log"; echo "package-test: the package's web page fails" >&2; exit 1; }
grep -q '^# pass 1$' "$unpacked.log" ||
    { cat "$unpacked.log" >&2; rm -f "$unpacked.log"; echo "package-test: the web page's test did not run" >&2; exit 1; }
rm -f "$unpacked.log"
echo "package-test: $(basename "$deb") builds and installs on a clean Debian 12, its programs run and its web page converts"
