#!/bin/sh
# Builds mchpack and runs every test: once in a plain debug build, once under AddressSanitizer
# and UndefinedBehaviorSanitizer (the executables mchxex makes run on Debian's atari800 in both);
# then builds the page and tests it in headless Chromium, Firefox ESR and WebKitGTK against the
# debug build's programs.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/install-deps.sh atari800
cmake --workflow --preset debug
# Every test's name stays short enough to read in the log.
long=$(ctest --preset debug -N | sed -n 's/^ *Test *#[0-9]*: //p' | awk 'length($0) >= 100')
[ -z "$long" ] || { echo "test names of 100 characters or more:"; echo "$long"; exit 1; }
cmake --workflow --preset sanitize
scripts/test-web.sh
