#!/bin/sh
# Installs the Release programs into a temporary prefix, converts the sample with the installed
# mchpack, unpacks the result with the installed mchunpack, draws it with the installed mchview and
# makes it an executable with the installed mchxex, and makes a picture of the preview with mchopt;
# builds the .deb, installs it with apt, does the same with it, and removes it again; where mchpack
# is installed already, it unpacks the .deb into a private root instead and leaves that copy alone.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/install-deps.sh dpkg-dev man-db
# The release carries the page: it is built first.
scripts/build-web.sh > /dev/null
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

# The sample's file, unpacked into a new directory and converted there again, gives the same bytes.
check_round_trip() {  # the directory that holds both programs
    rm -rf "$work/unpacked"
    "$1/mchunpack" "$work/sample/output.mch" "$work/unpacked" > /dev/null
    (cd "$work/unpacked" && "$1/mchpack") > /dev/null
    cmp -s "$work/unpacked/output.mch" "$work/sample/output.mch" || { echo "$1/mchunpack: no round trip"; exit 1; }
    "$1/mchview" --force -o "$work/preview.png" "$work/sample/output.mch" > /dev/null
    [ "$(head -c 8 "$work/preview.png" | od -An -tx1 | tr -d ' ')" = 89504e470d0a1a0a ] ||
        { echo "$1/mchview: no PNG drawn"; exit 1; }
    "$1/mchxex" --force -o "$work/picture.xex" "$work/sample/output.mch" > /dev/null
    [ "$(head -c 2 "$work/picture.xex" | od -An -tx1 | tr -d ' ')" = ffff ] ||
        { echo "$1/mchxex: no executable made"; exit 1; }
    # The preview as a source image: mchopt makes the four files of a picture from it.
    "$1/mchopt" --force --threads 2 --evaluations 100000 -o "$work/made" "$work/preview.png" > /dev/null
    (cd "$work/made" && "$1/mchpack") > "$work/stdout"
    [ ! -s "$work/stdout" ] && [ "$(wc -c < "$work/made/output.mch")" -eq 30833 ] ||
        { echo "$1/mchopt: no picture made that converts"; exit 1; }
}

cmake --install build/release --prefix "$work/prefix" > /dev/null
for page in mchpack mchunpack mchview mchxex mchopt; do
    [ -f "$work/prefix/share/man/man1/$page.1" ] || { echo "no manual page $page.1 installed"; exit 1; }
    man -l "$work/prefix/share/man/man1/$page.1" > /dev/null
done
check_conversion "$work/prefix/bin/mchpack"
check_round_trip "$work/prefix/bin"
echo "install: the installed programs convert the sample, unpack it again, draw it and make it an executable"

# Released on Linux: static programs that load no shared library.
for program in mchpack mchunpack mchview mchxex mchopt; do
    ldd "build/release/$program" 2>&1 | grep -q "not a dynamic executable" ||
        { echo "build/release/$program is not linked statically"; exit 1; }
done

(cd build/release && cpack > /dev/null)

# The archive: the programs, their manual pages, the README and the licence, under one folder.
archive=$(ls build/release/mchpack-*-linux-x86_64.tar.gz)
mkdir "$work/archive"
tar -xzf "$archive" -C "$work/archive"
top=$work/archive/$(basename "$archive" .tar.gz)
contents=$(cd "$top" && find . -type f | sort | tr '\n' ' ')
expected="./bin/mchopt ./bin/mchpack ./bin/mchunpack ./bin/mchview ./bin/mchxex ./share/doc/mchpack/LICENSE ./share/doc/mchpack/README.md ./share/doc/mchpack/mchpack.html ./share/man/man1/mchopt.1 ./share/man/man1/mchpack.1 ./share/man/man1/mchunpack.1 ./share/man/man1/mchview.1 ./share/man/man1/mchxex.1 "
[ "$contents" = "$expected" ] || { echo "unexpected archive contents: $contents"; exit 1; }
check_conversion "$top/bin/mchpack"
check_round_trip "$top/bin"
echo "archive: $(basename "$archive") holds $contents and converts the sample"

deb=$(ls build/release/mchpack_*.deb)
dpkg-deb -c "$deb" | grep -q '/usr/share/doc/mchpack/mchpack.html$' || { echo "$(basename "$deb") has no page"; exit 1; }
depends=$(dpkg-deb -f "$deb" Depends)
[ -z "$depends" ] || { echo "$(basename "$deb") still depends on: $depends"; exit 1; }
# A copy of mchpack that this machine has installed already is never replaced or removed: the
# package is then tested unpacked into a private root instead of installed.
if dpkg-query -W -f='${Status}' mchpack 2>/dev/null | grep -q "ok installed"; then
    dpkg-deb -x "$deb" "$work/root"
    for page in mchpack mchunpack mchview mchxex mchopt; do
        [ -f "$work/root/usr/share/man/man1/$page.1" ] || { echo "$(basename "$deb") has no $page.1"; exit 1; }
    done
    check_conversion "$work/root/usr/bin/mchpack"
    check_round_trip "$work/root/usr/bin"
    echo "package: mchpack $(dpkg-query -W -f='${Version}' mchpack) is installed here and was left as it is;"
    echo "package: $(basename "$deb") unpacked into a private root converts, unpacks, draws and makes an executable of the sample"
    exit 0
fi
if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "./$deb" > /dev/null
check_conversion /usr/bin/mchpack
check_round_trip /usr/bin
man -w mchpack > /dev/null
man -w mchunpack > /dev/null
man -w mchview > /dev/null
man -w mchxex > /dev/null
man -w mchopt > /dev/null
DEBIAN_FRONTEND=noninteractive $sudo apt-get remove -y -qq mchpack > /dev/null
for program in mchpack mchunpack mchview mchxex mchopt; do
    [ ! -e /usr/bin/$program ] || { echo "/usr/bin/$program is left after removal"; exit 1; }
done
echo "package: $(basename "$deb") installs, converts, unpacks, draws and makes an executable of the sample and removes cleanly"
