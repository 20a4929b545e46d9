#!/bin/sh
# Builds the page and tests it in Debian's Chromium and Firefox ESR, headless, through puppeteer-core
# (over WebDriver BiDi for Firefox) under Node's own test runner, against the native programs of the
# debug build.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/build-web.sh
MCHPACK_NO_RECOMMENDS=1 scripts/install-deps.sh chromium firefox-esr
[ -x build/debug/mchpack ] || { cmake --preset debug > /dev/null; cmake --build --preset debug -j "$(nproc)"; }
cd tests/web
npm ci --no-audit --no-fund > /dev/null
node --test page.test.mjs
# The same tests in Firefox ESR, driven over WebDriver BiDi.
MCHPACK_ENGINE=firefox MCHPACK_SCREENSHOT="$root/build/web/screenshot-firefox.png" node --test page.test.mjs
echo "The page: the tests' screenshots are build/web/screenshot.png (Chromium) and screenshot-firefox.png"
