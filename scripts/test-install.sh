#!/bin/sh
# Installs the Release converter into a temporary prefix and converts the sample with the installed
# binary; builds the .deb, installs it with apt, converts the sample with it, and removes it again.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/install-deps.sh dpkg-dev man-db
cmake --workflow --preset release > /dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sample/make-sample.sh "$work/sample" > /dev/null

check_conversion() {  # the converter to run
    rm -f "$work/sample/output.mch"
    (cd "$work/sample" && "$1") > "$work/stdout"
    [ ! -s "$work/stdout" ] || { echo "unexpected output from $1:"; cat "$work/stdout"; exit 1; }
    [ "$(wc -c < "$work/sample/output.mch")" -eq 30833 ] || { echo "$1 wrote no 30833-byte output.mch"; exit 1; }
}

cmake --install build/release --prefix "$work/prefix" > /dev/null
[ -f "$work/prefix/share/man/man1/mchpack.1" ] || { echo "no manual page installed"; exit 1; }
man -l "$work/prefix/share/man/man1/mchpack.1" > /dev/null
check_conversion "$work/prefix/bin/mchpack"
echo "install: the installed converter converts the sample"

(cd build/release && cpack > /dev/null)
deb=$(ls build/release/mchpack_*.deb)
if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "./$deb" > /dev/null
check_conversion /usr/bin/mchpack
man -w mchpack > /dev/null
DEBIAN_FRONTEND=noninteractive $sudo apt-get remove -y -qq mchpack > /dev/null
[ ! -e /usr/bin/mchpack ] || { echo "/usr/bin/mchpack is left after removal"; exit 1; }
echo "package: $(basename "$deb") installs, converts the sample and removes cleanly"
