#!/bin/sh
# Builds the page and tests it in Debian's Chromium, headless, through puppeteer-core under Node's
# own test runner, against the native programs of the debug build.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/build-web.sh
MCHPACK_NO_RECOMMENDS=1 scripts/install-deps.sh chromium
[ -x build/debug/mchpack ] || { cmake --preset debug > /dev/null; cmake --build --preset debug -j "$(nproc)"; }
cd tests/web
npm ci --no-audit --no-fund > /dev/null
node --test page.test.mjs
echo "The page: the tests' screenshot is build/web/screenshot.png"
