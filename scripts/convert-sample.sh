#!/bin/sh
# Builds mchpack, writes the bundled sample picture into build/sample, converts it there, draws
# the result with mchview and makes it an Atari executable with mchxex.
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
"$root/build/release/mchxex" --force -o output.xex output.mch > /dev/null
echo "Made: $root/build/sample/output.xex (the picture as an Atari executable: see the README's section on the machine)"
