#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Builds the track maker's page into build-web/site/: the page's own files
# from web/ and the core compiled with emscripten into one script, the wasm
# embedded, so that the page works opened from the file system as well as
# from any static server.
#   scripts/web.sh           build the site
#   scripts/web.sh serve     build it and serve it on http://127.0.0.1:8089/
#                            (another port as scripts/web.sh serve PORT)
# The libraries come from scripts/cross-deps.sh wasm, which is run when they
# are missing.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-web
site=$build/site

if [ ! -f "$root/build-deps/wasm/lib/libpng16.a" ] || ! command -v emcc >/dev/null; then
    "$root/scripts/cross-deps.sh" wasm
fi
cmake -S "$root" -B "$build/core" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-wasm.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DVT_TESTS=OFF -DVT_WINDOW=OFF \
    -DVT_WERROR="$([ "${CI:-}" = true ] && echo ON || echo OFF)" >/dev/null
cmake --build "$build/core" -j"$(nproc)" --target vt_page >/dev/null

rm -rf "$site.new"
mkdir -p "$site.new"
cp "$root/web/index.html" "$root/web/style.css" "$root/web/logic.js" "$root/web/core.js" \
    "$root/web/page.js" "$build/core/vt_page.js" "$site.new/"
rm -rf "$site"
mv "$site.new" "$site"
echo "web: the page is in $site (open index.html)"

if [ "${1:-}" = serve ]; then
    port=${2:-8089}
    echo "web: serving on http://127.0.0.1:$port/ (Ctrl-C ends it)"
    cd "$site"
    exec python3 -m http.server "$port" --bind 127.0.0.1
fi
