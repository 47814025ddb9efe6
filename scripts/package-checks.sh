#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Runs inside a clean Debian 12 (see package-test.sh): installs the package
# with apt-get, checks what it brings, runs each program from the installed
# files and removes the package again. The example picture and track are in
# /work.
#   package-checks.sh PACKAGE.deb
set -euo pipefail
deb=$1
failed=0
fail() {
    echo "package-test: $*" >&2
    failed=1
}

export DEBIAN_FRONTEND=noninteractive
apt-get update -q >/dev/null 2>&1
apt-get install -y -q --no-install-recommends "$deb" >/work/install.log 2>&1 ||
    { cat /work/install.log >&2; fail "apt-get cannot install $deb"; exit 1; }

# Each program with its manual page; a new program is one more word here.
programs=(vt_conv vt_build vt_inspect)
for program in "${programs[@]}"; do
    [ -x "/usr/bin/$program" ] || fail "/usr/bin/$program is not installed"
    gzip -t "/usr/share/man/man1/$program.1.gz" 2>/dev/null ||
        fail "no compressed manual page /usr/share/man/man1/$program.1.gz"
done
for file in copyright changelog.gz; do
    [ -f "/usr/share/doc/vt-conv/$file" ] || fail "/usr/share/doc/vt-conv/$file is missing"
done
# The window's font is loaded at run time without being linked, so no library
# names it: the package must.
dpkg-query -W -f='${Depends}' vt-conv | grep -qw fonts-dejavu-core ||
    fail "the package does not depend on the window's font (fonts-dejavu-core)"
[ -f /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf ] ||
    fail "the window's font (fonts-dejavu-core) did not come with the package"

# libpng and the C++ runtime are linked as shared libraries, so the package's
# dependencies on them come from dpkg-shlibdeps; the calculator's character set
# is the programs' own table, so nothing brings libticonv.
dpkg-query -W -f='${Depends}' vt-conv | grep -qw libpng16-16 ||
    fail "the package does not depend on the PNG library (libpng16-16)"
dpkg-query -W -f='${Depends}' vt-conv | grep -qw libstdc++6 ||
    fail "the package does not depend on the shared C++ runtime (libstdc++6)"
if dpkg-query -W -f='${Depends}' vt-conv | grep -qw libticonv9; then
    fail "the package depends on libticonv9, which no program loads"
fi

# Runs a command in a pseudo-terminal without a display, with TYPED (a printf
# format) typed at its keyboard.
inTerminal() {
    local typed=$1
    shift
    # shellcheck disable=SC2059 # the typed text is a format on purpose
    printf "$typed" | DISPLAY= script -qec "$*" /dev/null
}

# One run of an installed program: the exit status it must end with, the
# texts its output must hold, and after -- the command line.
run() {
    local want=$1 texts=() status=0 text
    shift
    while [ "$1" != -- ]; do
        texts+=("$1")
        shift
    done
    shift
    "$@" </dev/null >/work/run.txt 2>&1 || status=$?
    if [ "$status" -ne "$want" ]; then
        fail "\"$*\" ended with $status, not $want: $(cat /work/run.txt)"
    fi
    for text in "${texts[@]}"; do
        grep -qF -- "$text" /work/run.txt || fail "\"$*\" did not show \"$text\": $(cat /work/run.txt)"
    done
}

# Each program's --help and --version, without a terminal or a display.
version=$(dpkg-query -W -f='${Version}' vt-conv)
for program in "${programs[@]}"; do
    run 0 "usage: $program" -- setsid -w "/usr/bin/$program" --help
    run 0 "$program $version" -- setsid -w "/usr/bin/$program" --version
done
run 0 'name       "oval"' 'segment 4  (10, 80) - (136, 80)' -- /usr/bin/vt_inspect /work/oval.89s
run 2 'vt_inspect: no track file given (see vt_inspect --help)' -- /usr/bin/vt_inspect
run 0 'usage : VT_CONV file' -- inTerminal '' /usr/bin/vt_conv
run 69 'needs a terminal' -- setsid -w /usr/bin/vt_conv /work/oval.bmp
# Without a terminal or a display: the example track remade from itself, byte for byte.
mkdir -p /work/remade
run 0 'vt_build: wrote "/work/remade/oval.89s": 160 x 100, 279 runs, 446 bytes' -- \
    setsid -w /usr/bin/vt_build /work/oval.bmp --like /work/oval.89s -o /work/remade/oval.89s
cmp -s /work/remade/oval.89s /work/oval.89s || fail "vt_build did not remake the example track"
run 64 'see vt_build --help' -- setsid -w /usr/bin/vt_build
# A comment beyond ASCII goes through the calculator's character set both ways.
run 0 'vt_build: wrote "/work/remade/accent.89s"' -- env LC_ALL=C.UTF-8 setsid -w /usr/bin/vt_build \
    /work/oval.bmp --like /work/oval.89s --comment 'très vite' -o /work/remade/accent.89s
run 0 'comment    "très vite"' -- env LC_ALL=C.UTF-8 /usr/bin/vt_inspect /work/remade/accent.89s
# A PNG picture, as vt_inspect draws the example track.
run 0 'wrote "/work/remade/oval.png"' -- /usr/bin/vt_inspect --png /work/remade/oval.png --scale 1 \
    /work/oval.89s
run 0 'vt_build: wrote "/work/remade/oval-png.89s": 160 x 100' -- setsid -w /usr/bin/vt_build \
    /work/remade/oval.png --like /work/oval.89s -o /work/remade/oval-png.89s
# Without a display the window is refused before the name is asked.
run 1 'run vt_conv in a graphical session, or over ssh -X, or make the track with vt_build' -- \
    inTerminal 'oval\r' /usr/bin/vt_conv /work/oval.bmp
if grep -qF 'Name of track' /work/run.txt; then
    fail "vt_conv asked for the name before it found that its window cannot be shown"
fi

# The web page, ready to be opened from the file system: every file its page
# loads is installed beside it (package-test.sh runs it in chromium).
web=/usr/share/vt-conv/web
grep -qF '<script src="vt_page.js">' "$web/index.html" 2>/dev/null ||
    fail "the web page $web/index.html is not installed, or does not load the core"
while IFS= read -r file; do
    [ -f "$web/$file" ] || fail "the web page loads $file, which is not in $web"
done < <(sed -n 's/.*\(src\|href\)="\([^":/]*\)".*/\2/p' "$web/index.html" 2>/dev/null)

apt-get purge -y -q vt-conv >/work/purge.log 2>&1 || { cat /work/purge.log >&2; fail "apt-get cannot remove vt-conv"; }
for program in "${programs[@]}"; do
    [ ! -e "/usr/bin/$program" ] || fail "/usr/bin/$program is left after the package is removed"
done
[ ! -e "$web" ] || fail "$web is left after the package is removed"
exit "$failed"
