#!/usr/bin/env bash
# Builds the Debian package, installs it with apt-get (which brings its declared
# dependencies), runs both programs from the installed files, and removes it.
# Needs root (CI runs as root); changes the machine's installed packages.
set -euo pipefail
cd "$(dirname "$0")/.."
[ "$(id -u)" -eq 0 ] || { echo "package-test: needs root" >&2; exit 1; }
deb=$(scripts/package.sh | tail -n 1)
DEBIAN_FRONTEND=noninteractive apt-get install -y -q "$deb" >/dev/null
trap 'DEBIAN_FRONTEND=noninteractive apt-get remove -y -q vt-conv >/dev/null' EXIT

fail() { echo "package-test: $*" >&2; exit 1; }
[ -x /usr/bin/vt_conv ] && [ -x /usr/bin/vt_inspect ] || fail "programs not installed"
[ -f /usr/share/man/man1/vt_conv.1 ] && [ -f /usr/share/man/man1/vt_inspect.1 ] || fail "manual pages missing"

# Without a terminal vt_conv says so and ends with status 69.
status=0
setsid /usr/bin/vt_conv examples/oval.bmp </dev/null >/dev/null 2>&1 || status=$?
[ "$status" -eq 69 ] || fail "vt_conv without a terminal gave status $status, not 69"

# vt_inspect reads the example track.
/usr/bin/vt_inspect examples/oval.89s >/dev/null || fail "vt_inspect failed on examples/oval.89s"
echo "package-test: $(basename "$deb") installs and both programs run"
