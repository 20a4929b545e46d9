#!/bin/sh
# Builds the page, build/web/mchpack.html: the converter's core in WebAssembly with Debian's
# emscripten, and the page's script and style, in one file that opens from disk in any browser.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
MCHPACK_NO_RECOMMENDS=1 scripts/install-deps.sh emscripten zopfli
# Debian's emscripten finds its JavaScript packages here when it links.
export NODE_PATH=/usr/share/nodejs
# terser, which minifies the page's scripts, as web/package-lock.json pins it.
(cd web && npm ci --no-audit --no-fund > /dev/null)
scripts/build-image-libraries.sh web build/image-libraries/web
emcmake cmake -S . -B build/web -DCMAKE_BUILD_TYPE=MinSizeRel -DMCHPACK_TESTS=OFF \
    -DMCHPACK_IMAGE_LIBRARIES="$root/build/image-libraries/web" > /dev/null
cmake --build build/web -j "$(nproc)"
echo "The page: build/web/mchpack.html ($(wc -c < build/web/mchpack.html) bytes)"
