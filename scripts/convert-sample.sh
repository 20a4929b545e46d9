#!/bin/sh
# Builds mchpack, writes the bundled sample picture into build/sample, converts it there and draws
# the result with mchview.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/install-deps.sh
cmake --workflow --preset release
sample/make-sample.sh build/sample
cd build/sample
"$root/build/release/mchpack"
echo "Converted: $root/build/sample/output.mch ($(wc -c < output.mch) bytes)"
"$root/build/release/mchview" --force -o preview.png output.mch > /dev/null
echo "Drawn: $root/build/sample/preview.png (the picture as the optimiser's screen model shows it)"
