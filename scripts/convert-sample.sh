#!/bin/sh
# Builds mchpack, writes the bundled sample picture into build/sample and converts it there.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/install-deps.sh
cmake --workflow --preset release
sample/make-sample.sh build/sample
cd build/sample
"$root/build/release/mchpack"
echo "Converted: $root/build/sample/output.mch ($(wc -c < output.mch) bytes)"
