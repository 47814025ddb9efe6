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

# Served with the page's own Content-Security-Policy (the one its index.html
# carries, taken from there) as a header, where frame-ancestors also holds,
# with nosniff and no framing; only a request for 127.0.0.1 or localhost at
# this port is answered, so that no other name can be made to reach it.
if [ "${1:-}" = serve ]; then
    port=${2:-8089}
    echo "web: serving on http://127.0.0.1:$port/ (Ctrl-C ends it)"
    cd "$site"
    exec python3 - "$port" <<'PY'
import http.server
import re
import sys

port = int(sys.argv[1])
with open("index.html", encoding="utf-8") as page:
    policy = re.search(r'http-equiv="Content-Security-Policy" content="([^"]*)"', page.read()).group(1)
hosts = {f"127.0.0.1:{port}", f"localhost:{port}"}


class PageHandler(http.server.SimpleHTTPRequestHandler):
    def send_head(self):
        if self.headers.get("Host", "").lower() not in hosts:
            self.send_error(421, "this server answers only 127.0.0.1 and localhost")
            return None
        return super().send_head()

    def end_headers(self):
        self.send_header("Content-Security-Policy", policy + "; frame-ancestors 'none'")
        self.send_header("X-Content-Type-Options", "nosniff")
        self.send_header("X-Frame-Options", "DENY")
        super().end_headers()


PageHandler.extensions_map[".js"] = "text/javascript"
http.server.ThreadingHTTPServer(("127.0.0.1", port), PageHandler).serve_forever()
PY
fi
