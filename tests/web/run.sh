#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The track maker's page, tested: its own rules under node's test runner, and
# the page itself in the system's chromium (driven by playwright-core from
# web/package-lock.json, never a browser of its own) against the native
# vt_build. Builds the site (scripts/web.sh) and vt_build when missing.
#   tests/web/run.sh
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"

for tool in chromium node npm convert pnmtopng ppmtobmp; do
    if ! command -v "$tool" >/dev/null; then
        echo "tests/web: $tool is missing: scripts/setup.sh test web installs it" >&2
        exit 1
    fi
done
if ! /usr/bin/python3 -c 'import PIL' 2>/dev/null; then
    echo "tests/web: Debian's python3 has no PIL: scripts/setup.sh test web installs it" >&2
    exit 1
fi

if [ ! -x build/vt_build ]; then
    scripts/build.sh >/dev/null
fi
scripts/web.sh >/dev/null
# playwright-core as the lock file names it, installed again only when it differs.
wanted=$(node -p "require('./web/package-lock.json').packages['node_modules/playwright-core'].version")
have=$(node -p "try { require('./web/node_modules/playwright-core/package.json').version } catch { '' }")
if [ "$wanted" != "$have" ]; then
    (cd web && npm ci --no-audit --no-fund --ignore-scripts >/dev/null)
fi

exec node --test --test-concurrency=1 tests/web/
