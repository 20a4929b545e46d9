#!/bin/sh
# Builds the page and tests it in Debian's Chromium and Firefox ESR, headless, through puppeteer-core
# (over WebDriver BiDi for Firefox), and in WebKitGTK through its WebDriver under xvfb-run, under
# Node's own test runner, against the native programs of the debug build.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/build-web.sh
MCHPACK_NO_RECOMMENDS=1 scripts/install-deps.sh chromium firefox-esr
# WebKitGTK's MiniBrowser, its WebDriver and a display for it (with their recommendations: as tried here).
scripts/install-deps.sh webkit2gtk-driver xvfb xauth
[ -x build/debug/mchpack ] || { cmake --preset debug > /dev/null; cmake --build --preset debug -j "$(nproc)"; }
# The bench's generator of real-size listings in the optimiser's form, for the retouching tests.
g++ -std=c++20 -O2 -o build/web/mchpack_generate bench/generate.cpp
cd tests/web
npm ci --no-audit --no-fund > /dev/null
# The page's modules that need no browser, under Node alone.
node --test unit/
node --test page.test.mjs
# The same tests in Firefox ESR, driven over WebDriver BiDi.
MCHPACK_ENGINE=firefox MCHPACK_SCREENSHOT="$root/build/web/screenshot-firefox.png" node --test page.test.mjs
# And in WebKitGTK (Safari's engine), over W3C WebDriver.
MCHPACK_ENGINE=webkit MCHPACK_SCREENSHOT="$root/build/web/screenshot-webkit.png" node --test page.test.mjs
echo "The page: the tests' screenshots are build/web/screenshot.png (Chromium), screenshot-firefox.png" \
     "and screenshot-webkit.png, each with a -phone.png beside it"
