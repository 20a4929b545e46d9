#!/bin/sh
# Builds the libraries that read source images (zlib, libpng, libjpeg-turbo, giflib) from Debian's
# own source packages, with Debian's patches, as static libraries for a platform that Debian ships
# no build of them for: the Windows .exe (TARGET windows, MinGW-w64), the page (TARGET web,
# emscripten), or the fuzz targets (TARGET fuzz, instrumented as they are). Installs them under PREFIX, where CMake's MCHPACK_IMAGE_LIBRARIES finds them; a
# PREFIX that holds them already is left as it is.
#   scripts/build-image-libraries.sh windows|web|fuzz PREFIX
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
target=$1
prefix=$(mkdir -p "$2" && cd "$2" && pwd)
[ -f "$prefix/.complete" ] && exit 0
packages="zlib libpng1.6 libjpeg-turbo giflib"
case "$target" in
    windows)
        toolchain="-DCMAKE_TOOLCHAIN_FILE=$root/cmake/mingw-w64-x86_64.cmake"
        cc=x86_64-w64-mingw32-gcc-posix ar=x86_64-w64-mingw32-ar cmake_run=""
        cflags="-O2 -fexceptions" sizes="" ;;
    web)
        toolchain="" cc=emcc ar=emar cmake_run=emcmake
        # CMake's test of a type's size misreads WebAssembly objects (it finds 9 for size_t).
        sizes="-DSIZE_T=4 -DHAVE_SIZE_T=TRUE -DUNSIGNED_LONG=4 -DHAVE_UNSIGNED_LONG=TRUE"
        # Smallest code (the page carries it), and C frames that the core's WebAssembly exceptions
        # may unwind through: the readers' error callbacks throw, as they do natively.
        cflags="-Oz -fexceptions -fwasm-exceptions" ;;
    fuzz)
        # For the fuzz targets: built by clang under the sanitizers and libFuzzer's coverage, so that
        # the fuzzer sees into the libraries and a bad read or write in them is caught.
        toolchain="-DCMAKE_C_COMPILER=clang" cc=clang ar=ar cmake_run="" sizes=""
        cflags="-O1 -g -fexceptions -fsanitize=address,undefined,fuzzer-no-link -fno-omit-frame-pointer" ;;
    *) echo "usage: $0 windows|web|fuzz PREFIX" >&2; exit 2 ;;
esac
MCHPACK_NO_RECOMMENDS=1 "$root/scripts/install-deps.sh" dpkg-dev

# The source packages come from the machine's own Debian mirrors, through a list of their deb-src
# forms kept beside the sources, so that the machine's own apt settings stay as they are.
sources="$root/build/debian-sources"
mkdir -p "$sources/apt/lists/partial" "$sources/apt/parts"
for list in /etc/apt/sources.list.d/*.sources; do
    [ -f "$list" ] && sed 's/^Types: deb$/Types: deb-src/' "$list" > "$sources/apt/parts/$(basename "$list")"
done
if [ -f /etc/apt/sources.list ]; then
    sed -n 's/^deb \(.*\)$/deb-src \1/p' /etc/apt/sources.list > "$sources/apt/parts/from-sources.list"
fi
apt_options="-o Dir::Etc::SourceParts=$sources/apt/parts -o Dir::Etc::SourceList=/dev/null
    -o Dir::State::Lists=$sources/apt/lists -o APT::Sandbox::User=$(id -un)"
unpacked=""
for package in $packages; do
    ls -d "$sources/$package"-*/ > /dev/null 2>&1 || {
        # shellcheck disable=SC2086
        [ -n "$unpacked" ] || apt-get $apt_options update -qq
        unpacked=yes
        # shellcheck disable=SC2086
        (cd "$sources" && apt-get $apt_options source -qq "$package" > /dev/null)
    }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source_of() { ls -d "$sources/$1"-*/ | head -n 1; }

configure() {
    # shellcheck disable=SC2086
    $cmake_run cmake -S "$1" -B "$work/$(basename "$1")" $toolchain -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix" \
        -DCMAKE_C_FLAGS_RELEASE="$cflags" -DBUILD_SHARED_LIBS=OFF "$@" > /dev/null
}
build() {
    cmake --build "$work/$(basename "$1")" -j "$(nproc)" > /dev/null
    cmake --install "$work/$(basename "$1")" > /dev/null
}

# zlib: its own files, compiled as they stand, but for gzip files, which nothing here reads.
zlib=$(source_of zlib)
mkdir -p "$work/zlib" "$prefix/include" "$prefix/lib"
for file in adler32 compress crc32 deflate infback inffast inflate inftrees trees uncompr zutil; do
    $cc $cflags -c "$zlib/$file.c" -o "$work/zlib/$file.o"
done
$ar rcs "$prefix/lib/libz.a" "$work"/zlib/*.o
cp "$zlib/zlib.h" "$zlib/zconf.h" "$prefix/include/"

libpng=$(source_of libpng1.6)
configure "$libpng" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_HARDWARE_OPTIMIZATIONS=OFF \
    -DZLIB_LIBRARY="$prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$prefix/include" -DSKIP_INSTALL_PROGRAMS=ON \
    -DSKIP_INSTALL_EXECUTABLES=ON -DSKIP_INSTALL_FILES=ON
build "$libpng"

# libjpeg-turbo's plain C code: its SIMD code gives the same pixels and needs an assembler here.
libjpeg=$(source_of libjpeg-turbo)
configure "$libjpeg" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF \
    -DWITH_JPEG8=OFF $sizes
build "$libjpeg"

# giflib: its library's files, compiled as they stand.
giflib=$(source_of giflib)
mkdir -p "$work/giflib"
for file in dgif_lib egif_lib gif_err gif_font gif_hash gifalloc openbsd-reallocarray quantize; do
    $cc $cflags -c "$giflib/$file.c" -o "$work/giflib/$file.o"
done
$ar rcs "$prefix/lib/libgif.a" "$work"/giflib/*.o
cp "$giflib/gif_lib.h" "$prefix/include/"
touch "$prefix/.complete"
echo "Image libraries for $target: $prefix"
