#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Builds the Debian package of vt_conv and vt_inspect into build-package/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build-package -DCMAKE_BUILD_TYPE=Release -DVT_TESTS=OFF >/dev/null
cmake --build build-package -j"$(nproc)" --target vt_conv vt_inspect
(cd build-package && cpack -G DEB >/dev/null)
ls "$PWD"/build-package/vt-conv_*_amd64.deb
