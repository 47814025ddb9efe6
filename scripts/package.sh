#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Builds the Debian package from debian/ with debhelper (dpkg-buildpackage) in
# a copy of the source tree under build-package/, so that the tree itself stays
# clean, and prints the path of the .deb. The web page is built first
# (scripts/web.sh) and staged in the copy as web-site/, which the package
# installs under /usr/share/vt-conv/web/. The build's output is kept in
# build-package/build.log, the page's in build-package/web.log.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh package

version=$(dpkg-parsechangelog -S Version)
out=$PWD/build-package
source=$out/vt-conv-$version
rm -rf "$source" "$out"/vt-conv_* "$out"/vt-conv-dbgsym_*
mkdir -p "$source"

# The files of the tree: those git knows or would add, or, outside a git
# work tree, everything but the build folders and a package build's leftovers.
listSources() {
    if [ "$(git rev-parse --show-toplevel 2>/dev/null)" = "$PWD" ]; then
        git ls-files -z --cached --others --exclude-standard |
            while IFS= read -r -d '' path; do
                [ -e "$path" ] && printf '%s\0' "$path"
            done
    else
        find . \( -path './.git' -o -path './build*' -o -path './obj-*' \
            -o -path './debian/vt-conv' -o -path './debian/.debhelper' -o -path './debian/tmp' \) \
            -prune -o -type f -printf '%P\0'
    fi
}
listSources | tar --null -T - -cf - | tar -xf - -C "$source"

if ! scripts/web.sh >"$out/web.log" 2>&1; then
    tail -n 40 "$out/web.log" >&2
    echo "package: the web page does not build; the whole log is $out/web.log" >&2
    exit 1
fi
cp -a build-web/site "$source/web-site"

echo "package: building vt-conv $version (log in $out/build.log)" >&2
if ! (cd "$source" && dpkg-buildpackage -us -uc -b --jobs-try=auto) >"$out/build.log" 2>&1; then
    tail -n 40 "$out/build.log" >&2
    echo "package: dpkg-buildpackage failed; the whole log is $out/build.log" >&2
    exit 1
fi
ls "$out/vt-conv_${version}_$(dpkg --print-architecture).deb"
