#!/bin/sh
# Static analysis of the project's own code: clang-format, clang-tidy and cppcheck, each with zero
# findings. clang-tidy reads the compile database of the debug build (cmake --preset debug).
set -eu
cd "$(dirname "$0")/.."
scripts/check-format.sh
scripts/check-layers.sh
[ -f build/debug/compile_commands.json ] || cmake --preset debug > /dev/null
# clang-tidy counts the warnings it hides in system headers on standard error; only findings matter.
# platform_windows.cpp is left to the MinGW build, which compiles it with the same strict warnings:
# clang-tidy 14 does not find the MinGW C++ headers from a cross-compilation database.
# stb_image_write.cpp and the tests' stb_reference.cpp are the image library's own code, compiled
# there and nowhere else. The page's
# driver, src/web/page_core.cpp, is compiled by emscripten only, whose headers the database lacks.
git ls-files 'src/*.cpp' 'tests/*.cpp' | grep -v -e '^src/platform/platform_windows.cpp$' -e '^src/screen/stb_image_write.cpp$' \
    -e '^tests/support/stb_reference.cpp$' \
    -e '^src/web/page_core.cpp$' |
    xargs -P "$(nproc)" -n 2 clang-tidy --quiet -p build/debug --header-filter='(src|tests)/.*' 2>&1 |
    { grep -v -E '^[0-9]+ warnings? (generated|treated as errors)\.$' || true; } > build/clang-tidy.log
if [ -s build/clang-tidy.log ]; then cat build/clang-tidy.log; exit 1; fi
cppcheck --library=googletest --library=posix --enable=warning,style,performance,portability --std=c++20 \
    --language=c++ --inline-suppr --error-exitcode=1 --quiet --suppressions-list=.cppcheck-suppressions \
    -I src -I tests -i tests/web/node_modules src tests
echo "Static analysis: no findings"
