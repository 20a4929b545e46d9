#!/bin/sh
# Builds mchpack and runs every test: once in a plain debug build, once under AddressSanitizer
# and UndefinedBehaviorSanitizer.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/install-deps.sh
cmake --workflow --preset debug
cmake --workflow --preset sanitize
