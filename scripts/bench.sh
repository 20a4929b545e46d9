#!/bin/sh
# Builds the Release converter and prints its figures beside their references: time, memory and
# instructions on a real-size picture against two floor programs (one writes output.mch in place,
# one replaces it safely as the converter does) and against the converter as built at the commit
# BENCH_BASELINE (default 3626ec6, the last build with every speed device), run in turn for
# BENCH_ROUNDS rounds (default 400); the guards that a conversion keeps (its wall time at most 1.03
# times the baseline's, its instructions at most 800 K);
# throughput on 256 MiB listings against wc -l; the growth of time with size; a preview by mchview
# beside a conversion, in time and instructions; the preview with the measure against a 1920 x 1080
# source beside the preview alone; and the line handlers' nanoseconds per line. Not part of the tests.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
pairs=${BENCH_ROUNDS:-400}
baseline=${BENCH_BASELINE:-3626ec6}
scripts/install-deps.sh libbenchmark-dev valgrind
cmake --preset bench > /dev/null
cmake --build --preset bench -j "$(nproc)" > /dev/null
bin=$root/build/bench
tools=$root/build/bench/bench
work=$root/build/bench/work
rm -rf "$work"
mkdir -p "$work"
measure() { "$tools/mchpack_measure" "$@"; }
mib() { awk -v b="$1" 'BEGIN { printf "%.1f", b / 1048576 }'; }

echo "== Real-size case: a raster listing in the optimiser's own form (4213 lines: 240 scan lines labelled"
echo "   in hexadecimal, loads with its comments, stores, fillers) with the sample's other inputs, $pairs"
echo "   rounds, the three programs in turn"
sample/make-sample.sh "$work/sample" > /dev/null
cp -r "$work/sample" "$work/real"
"$tools/mchpack_generate" optimiser-hex 0 "$work/real/output.png.rp"
# Beside it, the same form labelled in decimal, as older optimisers write it, and the synthetic listing
# of 4081 lines without comments that the figures were steered by before.
for form in optimiser-dec picture; do
    cp -r "$work/sample" "$work/real-$form"
    "$tools/mchpack_generate" "$form" 0 "$work/real-$form/output.png.rp"
done
for copy in mchpack floor replace baseline; do cp -r "$work/real" "$work/real-$copy"; done
# The baseline's converter, built from a work tree of that commit with the same preset.
baseline_tree=$root/build/bench-baseline
rm -rf "$baseline_tree"
git worktree prune
git worktree add -f --detach "$baseline_tree/src" "$baseline" > /dev/null 2>&1
(cd "$baseline_tree/src" && cmake --preset bench > /dev/null && cmake --build --preset bench -j "$(nproc)" --target mchpack > /dev/null)
baseline_bin=$baseline_tree/src/build/bench/mchpack
set -- $(measure 3 "$work/real" "$bin/mchpack")
convert_kib=$2
set -- $(measure 3 "$work/real" "$tools/mchpack_floor")
floor_kib=$2
set -- $(measure 3 "$work/real" "$tools/mchpack_floor_replace")
replace_kib=$2
# The C library's start-up of a static program reads every environment variable, some 470
# instructions apiece, so the counts are taken in an empty environment, where they hold from one
# machine and one login to the next; the converter's count in this environment is shown beside.
valgrind=$(command -v valgrind)
# instructions_in ENVIRONMENT DIRECTORY COMMAND...: the instructions the whole process executes, by
# callgrind, in an empty environment or in this one.
instructions_in() {
    clear=-i
    [ "$1" = this ] && clear=
    dir=$2
    shift 2
    (cd "$dir" && env $clear "$valgrind" --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 > /dev/null) |
        sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}
instructions() { instructions_in empty "$@"; }
convert_instructions=$(instructions "$work/real" "$bin/mchpack")
decimal_instructions=$(instructions "$work/real-optimiser-dec" "$bin/mchpack")
synthetic_instructions=$(instructions "$work/real-picture" "$bin/mchpack")
convert_instructions_here=$(instructions_in this "$work/real" "$bin/mchpack")
replace_instructions=$(instructions "$work/real" "$tools/mchpack_floor_replace")
baseline_instructions=$(instructions "$work/real" "$baseline_bin")
# The guard's ratio comes from a run of its own, the two converters alternating, as the floors would
# add their own drift to it.
set -- $("$tools/mchpack_compare" "$pairs" "$work/real-mchpack" "$bin/mchpack" "$work/real-baseline" "$baseline_bin")
baseline_ms=$2 baseline_ratio=$3
set -- $("$tools/mchpack_compare" "$pairs" "$work/real-mchpack" "$bin/mchpack" "$work/real-floor" \
    "$tools/mchpack_floor" "$work/real-replace" "$tools/mchpack_floor_replace")
ms() { awk -v s="$1" 'BEGIN { printf "%.3f", s * 1000 }'; }
printf '%-44s %10s %12s %14s\n' "program" "median ms" "peak RSS MiB" "instructions"
printf '%-44s %10s %12s %14s\n' "mchpack" "$(ms "$1")" "$(mib $((convert_kib * 1024)))" "$convert_instructions"
printf '%-44s %10s %12s %14s\n' "floor (read 4, write 30833 in place)" "$(ms "$2")" "$(mib $((floor_kib * 1024)))" "-"
printf '%-44s %10s %12s %14s\n' "floor (read 4, write new file, rename over)" "$(ms "$3")" \
    "$(mib $((replace_kib * 1024)))" "$replace_instructions"
printf '%-44s %10s %12s %14s\n' "mchpack as built at $baseline (own run)" "$(ms "$baseline_ms")" "-" \
    "$baseline_instructions"
echo "instructions of mchpack, whole process under callgrind, in an empty environment:"
echo "  optimiser's form, hexadecimal labels: $convert_instructions (guard: at most 800000)"
echo "  optimiser's form, decimal labels:     $decimal_instructions"
echo "  synthetic listing without comments:   $synthetic_instructions (4081 lines)"
echo "  the first in this environment, of $(env | wc -l) variables: $convert_instructions_here"
echo "ratio mchpack / in-place floor: $4 (median of the $pairs rounds' ratios)"
echo "ratio mchpack / safe-replace floor: $5"
echo "ratio mchpack / mchpack as built at $baseline: $baseline_ratio (its own run of $pairs rounds; guard: at most 1.03)"
echo "linking: mchpack $(ldd "$bin/mchpack" 2>&1 | tr -d '\t' | head -n 1), floors the same"
echo

echo "== Preview beside conversion: a real-size picture (the optimiser's form above and a bitmap with"
echo "   detail in every byte), $pairs rounds, in turn"
# mchview draws the same picture from the four inputs (converting them in memory) and from the
# converted file; each run replaces the preview the one before left.
"$tools/mchpack_generate" bitmap 0 "$work/real/output.png.mic"
for copy in convert view-dir view-file; do cp -r "$work/real" "$work/preview-$copy"; done
(cd "$work/preview-view-file" && "$bin/mchpack" > /dev/null)
view_dir="$bin/mchview --force -o preview.png ."
view_file="$bin/mchview --force -o preview.png output.mch"
set -- $("$tools/mchpack_compare" "$pairs" "$work/preview-convert" "$bin/mchpack" "$work/preview-view-dir" \
    "$view_dir" "$work/preview-view-file" "$view_file")
printf '%-44s %10s %14s\n' "program" "median ms" "instructions"
printf '%-44s %10s %14s\n' "mchpack (conversion)" "$(ms "$1")" "$(instructions "$work/preview-convert" "$bin/mchpack")"
printf '%-44s %10s %14s\n' "mchview DIR (conversion in memory, preview)" "$(ms "$2")" \
    "$(instructions "$work/preview-view-dir" $view_dir)"
printf '%-44s %10s %14s\n' "mchview FILE (preview of output.mch)" "$(ms "$3")" \
    "$(instructions "$work/preview-view-file" $view_file)"
awk -v d="$4" -v f="$5" 'BEGIN {
    printf "ratio preview / conversion: DIR %.4f, FILE %.4f (median of the rounds)\n", 1 / d, 1 / f }'
echo

echo "== The measure against a source: the same picture against a 1920 x 1080 PNG (smooth colours with"
echo "   grain, as a photograph), $pairs rounds, in turn"
node bench/make-source.mjs 1920 1080 "$work/preview-view-file/source.png"
view_source="$bin/mchview --force --source source.png -o preview.png output.mch"
set -- $("$tools/mchpack_compare" "$pairs" "$work/preview-view-file" "$view_file" "$work/preview-view-file" \
    "$view_source")
printf '%-58s %10s\n' "program" "median ms"
printf '%-58s %10s\n' "mchview FILE (preview)" "$(ms "$1")"
printf '%-58s %10s\n' "mchview --source IMAGE FILE (preview, map and figures)" "$(ms "$2")"
echo

# A directory whose one input is the large file and whose other inputs are the sample's.
large_case() {  # name, kind, MiB, input file name
    dir=$work/$1
    mkdir -p "$dir"
    cp "$work/sample/"output.png.* "$dir/"
    "$tools/mchpack_generate" "$2" "$3" "$dir/$4"
    # The file is written out before the clock starts, so that its writeback does not compete.
    sync
}

echo "== Throughput on large listings, median of 3 runs"
printf '%-34s %8s %9s %11s %7s %12s\n' "listing" "MiB" "MB/s" "wc -l MB/s" "ratio" "peak RSS MiB"
throughput() {  # label, name, kind, MiB, input file name
    large_case "$2" "$3" "$4" "$5"
    bytes=$(wc -c < "$work/$2/$5")
    set -- "$1" "$2" "$3" "$4" "$5" $(measure 3 "$work/$2" "$bin/mchpack")
    seconds=$6 kib=$7
    set -- "$1" "$2" "$3" "$4" "$5" "$seconds" "$kib" $(measure 3 "$work/$2" wc -l "$5")
    wc_seconds=$8
    awk -v l="$1" -v b="$bytes" -v s="$seconds" -v w="$wc_seconds" -v k="$kib" 'BEGIN {
        printf "%-34s %8.0f %9.0f %11.0f %7.2f %12.1f\n", l, b / 1048576, b / s / 1e6, b / w / 1e6, (b / s) / (b / w), k / 1024 }'
    rm -f "$work/$2/$5"
}
throughput "raster instructions (target ratio 0.15)" raster raster 256 output.png.rp
throughput "player/missile hex (target 1000)" hex hex 256 output.png.pmg
throughput "one single line (target 1000)" line line 256 output.png.rp
echo "Memory targets: at most 4 MiB on the sample and the multi-line listings; on the single line at most"
echo "1.1 x 256 MiB + 4 MiB = 285.6 MiB."
echo

echo "== Growth: raster instruction listings, median of 3 runs"
printf '%8s %10s %12s %12s\n' "MiB" "seconds" "ms per MiB" "peak RSS MiB"
for size in 32 64 128 256; do
    large_case "growth$size" raster "$size" output.png.rp
    set -- $(measure 3 "$work/growth$size" "$bin/mchpack")
    awk -v m="$size" -v s="$1" -v k="$2" 'BEGIN { printf "%8d %10.3f %12.3f %12.1f\n", m, s, s * 1000 / m, k / 1024 }'
    rm -rf "$work/growth$size"
done
echo

echo "== Line handlers (Google Benchmark)"
"$tools/mchpack_micro_bench" --benchmark_min_time=0.5
echo

echo "== The page: the real-size picture above in Chromium, Firefox ESR and WebKitGTK, beside the native programs"
scripts/build-web.sh > /dev/null
MCHPACK_NO_RECOMMENDS=1 scripts/install-deps.sh chromium firefox-esr
scripts/install-deps.sh webkit2gtk-driver xvfb xauth
(cd tests/web && npm ci --no-audit --no-fund > /dev/null)
rm -f "$work/real/output.mch"
MCHPACK_NATIVE_DIR="$bin" node tests/web/bench-page.mjs "$work/real" 20
