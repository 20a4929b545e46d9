#!/bin/sh
# Cross-builds the Windows .exe with MinGW-w64 and tests it under Wine: the unit tests built for
# Windows, then the end-to-end tests of the Linux build driving the .exe, comparing the same bytes.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/install-deps.sh g++-mingw-w64-x86-64 wine64
export WINEDEBUG=-all WINEPREFIX="$root/build/wine"
# One Wine server and its services for every run, instead of new ones for each of them; they get
# no inherited output, or whoever reads this script's output would wait for them. wineboot fills
# the prefix on the first run.
mkdir -p "$WINEPREFIX"
wineserver -k > /dev/null 2>&1 || true
wineserver -p > /dev/null 2>&1
trap 'wineserver -k > /dev/null 2>&1 || true' EXIT
wineboot -i > /dev/null 2>&1
scripts/build-image-libraries.sh windows build/image-libraries/windows
cmake --preset windows > /dev/null
cmake --build --preset windows -j "$(nproc)"
ctest --preset windows
[ -x build/debug/tests/mchpack_end_to_end_tests ] || { cmake --preset debug > /dev/null; cmake --build --preset debug -j "$(nproc)"; }

# Tests that cannot speak for the .exe under Wine, and why:
# - ReplacedOutputKeepsItsPermissions: Unix permission bits are no Windows notion; Wine gives every
#   new file the default mode.
# - OutputLinkStaysALinkAndItsTargetGetsTheFile: Wine shows a Unix symbolic link to Windows programs
#   as an ordinary file, so the .exe's handling of Windows links cannot be reached through one.
# - ForbiddenInputIsAccessDenied, OutputInAForbiddenDirectory...: they run the converter as another
#   user, and Wine refuses a prefix that belongs to someone else.
skipped='EndToEndTest.ReplacedOutputKeepsItsPermissions:EndToEndTest.OutputLinkStaysALinkAndItsTargetGetsTheFile'
skipped="$skipped:FaultTest.ForbiddenInputIsAccessDenied:FaultTest.OutputInAForbiddenDirectory*"
# - AnUnwritableDirectoryIsAccessDenied...: the same.
skipped="$skipped:UnpackEndToEndTest.AnUnwritableDirectoryIsAccessDenied*"
# - AnInputThatIsThereButWillNotOpen...: it puts a Unix socket where an input should be, which Wine
#   shows to Windows programs as no file at all, so the .exe reports the input missing.
skipped="$skipped:EndToEndTest.AnInputThatIsThereButWillNotOpen*"
# - AnOutputLinkThatLoopsIsLeftAlone: as for the links above, Wine shows the looping Unix links to
#   Windows programs as something else than links.
skipped="$skipped:WriteFailureTest.AnOutputLinkThatLoopsIsLeftAlone"
# - mchopt's stops by a signal: a Unix signal sent to Wine does not reach the Windows program as a
#   console event, and the tests start the program without the launcher.
skipped="$skipped:OptEndToEndTest.ASigterm*:OptEndToEndTest.AKill*"
# - What is no file: Wine shows a Unix socket, /dev/zero or a link to nothing to Windows programs as
#   no file at all, and a FIFO as something else, so the .exe's refusals of them cannot be reached
#   through them.
skipped="$skipped:HostileFilesTest.WhatIsNoFile*:HostileFilesTest.OutputsReplaceOnlyPlainFiles"
MCHPACK_TEST_BINARY="$root/build/windows/mchpack.exe" MCHUNPACK_TEST_BINARY="$root/build/windows/mchunpack.exe" \
    MCHVIEW_TEST_BINARY="$root/build/windows/mchview.exe" MCHXEX_TEST_BINARY="$root/build/windows/mchxex.exe" \
    MCHOPT_TEST_BINARY="$root/build/windows/mchopt.exe" \
    MCHPACK_TEST_LAUNCHER=wine \
    build/debug/tests/mchpack_end_to_end_tests --gtest_filter="-$skipped" --gtest_brief=1
echo "Windows: unit tests and end-to-end tests passed under Wine"

# The release .zip: the five .exe files, the page, the README and the licence, and nothing else.
scripts/build-web.sh > /dev/null
(cd build/windows && cpack > /dev/null)
zip=$(ls build/windows/mchpack-*-windows-x86_64.zip)
contents=$(cd build/windows && cmake -E tar tf "$(basename "$zip")" | sort | tr '\n' ' ')
[ "$contents" = "LICENSE README.md mchopt.exe mchpack.exe mchpack.html mchunpack.exe mchview.exe mchxex.exe " ] || { echo "unexpected release zip contents: $contents"; exit 1; }
echo "Windows: release zip $(basename "$zip") holds $contents"
