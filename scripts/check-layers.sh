#!/bin/sh
# The source folders stand in layers, and a file includes only from its own layer and those below:
# text and report at the bottom, the core (raster, pmg, output, and the screen model on them) above,
# the executable's making (executable) on the screen model, the platform seam above that, and each
# program's driver (run for mchpack, unpack for mchunpack) on top; mchview's driver (view) stands
# on both of the others, whose conversion and file reading it shares, mchxex's (xex) on view, whose
# reading of sources it shares, and the page's driver (web) on all of them.
set -eu
cd "$(dirname "$0")/.."
allowed() {  # folder -> the folders it may include from
    case $1 in
        text) echo "text" ;;
        report) echo "report" ;;
        raster) echo "text report raster" ;;
        pmg) echo "text report pmg" ;;
        output) echo "text report raster pmg output" ;;
        screen) echo "text report raster pmg output screen" ;;
        executable) echo "text report raster pmg output screen executable" ;;
        optimise) echo "text report raster pmg output screen optimise" ;;
        platform) echo "text report platform" ;;
        run) echo "text report raster pmg output platform run" ;;
        unpack) echo "text report raster pmg output platform unpack" ;;
        view) echo "text report raster pmg output screen platform run unpack view" ;;
        xex) echo "text report raster pmg output screen executable platform run unpack view xex" ;;
        opt) echo "text report raster pmg output screen optimise platform run unpack view opt" ;;
        web) echo "text report raster pmg output screen executable optimise platform run unpack view xex web" ;;
        *) echo "" ;;
    esac
}
status=0
for file in $(git ls-files 'src/*.h' 'src/*.cpp'); do
    folder=$(echo "$file" | cut -d/ -f2)
    ok=$(allowed "$folder")
    for included in $(sed -n 's/^#include "\([a-z_]*\)\/.*"$/\1/p' "$file"); do
        case " $ok " in
            *" $included "*) ;;
            *) echo "$file includes from $included/, which is not below it"; status=1 ;;
        esac
    done
done
[ $status -eq 0 ] && echo "Layers: every include points down"
exit $status
