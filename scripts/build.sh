#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Builds vt_conv and its tests into build/ (warnings are errors when CI is set).
set -euo pipefail
cd "$(dirname "$0")/.."
werror=OFF
[ -n "${CI:-}" ] && werror=ON
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVT_WERROR="$werror" >/dev/null
cmake --build build -j"$(nproc)"
