#!/bin/sh
# Builds the libFuzzer targets under ASan/UBSan, replays the saved regression inputs, and fuzzes
# each target for FUZZ_SECONDS (default 60) from the corpus kept in tests/fuzz/corpus/TARGET (what
# earlier runs learnt) and seeds made of the test fixtures and the sample. Any finding fails the
# run; its input is left in build/fuzz/findings/TARGET/. With FUZZ_MERGE=1 it then minimises what
# this run found together with the kept corpus back into tests/fuzz/corpus/TARGET (inputs of at
# most 4 KiB), for a commit: a longer run, FUZZ_SECONDS=600 FUZZ_MERGE=1, lets later ones start there.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
seconds=${FUZZ_SECONDS:-60}
merge=${FUZZ_MERGE:-0}
# Workers a target, each a process of its own that shares the corpus: FUZZ_WORKERS, by default the
# cores up to 4. (libFuzzer's fork mode, tried for this, ran each worker at half the pace: its jobs
# begin anew every few seconds.)
workers=${FUZZ_WORKERS:-$(n=$(nproc); [ "$n" -gt 4 ] && n=4; echo "$n")}
# The targets to run, FUZZ_TARGETS (names separated by spaces), by default every one.
targets=${FUZZ_TARGETS:-raster_line pmg_line splitter conversion round_trip unpack_reader executable image_reader}
scripts/install-deps.sh clang libclang-rt-14-dev
scripts/build-image-libraries.sh fuzz build/image-libraries/fuzz
cmake --preset fuzz > /dev/null
cmake --build --preset fuzz -j "$(nproc)"

work=build/fuzz/work
rm -rf "$work" build/fuzz/findings
mkdir -p "$work/lines"
sample/make-sample.sh "$work/sample" > /dev/null
listings="tests/fixtures/small-picture $work/sample"

# Seeds: every distinct listing line behind the target's header, whole listings, whole pictures.
seed_lines() {  # target, header bytes (printf format), listing names
    target=$1 header=$2
    shift 2
    mkdir -p "$work/$target"
    for dir in $listings; do for name in "$@"; do cat "$dir/$name"; echo; done; done |
        tr -d '\r' | sort -u | split -l 1 -a 5 - "$work/lines/$target-"
    for line in "$work/lines/$target-"*; do
        { printf "$header"; tr -d '\n' < "$line"; } > "$work/$target/$(basename "$line")"
    done
}
seed_lines raster_line '\005\000\000\000\000\000\000\000\001\000\000\000' output.png.rp output.png.rp.ini
seed_lines pmg_line '\000\000\000\000' output.png.pmg
mkdir -p "$work/splitter" "$work/conversion" "$work/round_trip" "$work/unpack_reader"
i=0
for dir in $listings; do
    for name in output.png.rp output.png.rp.ini output.png.pmg; do
        i=$((i + 1))
        { printf '\007'; cat "$dir/$name"; } > "$work/splitter/seed-$i"
    done
    i=$((i + 1))
    {
        cat "$dir/output.png.rp"; printf '\377\376\375\374'
        cat "$dir/output.png.rp.ini"; printf '\377\376\375\374'
        cat "$dir/output.png.pmg"; printf '\377\376\375\374'
        cat "$dir/output.png.mic"
    } > "$work/conversion/seed-$i"
    # The round trip: the same whole picture, and choices for pictures made in the optimiser's shapes.
    { printf '\001'; cat "$work/conversion/seed-$i"; } > "$work/round_trip/seed-$i"
    { printf '\000'; head -c 4096 "$dir/output.png.rp"; } > "$work/round_trip/choices-$i"
done
# The reader: the sample's own file, and patches of a few bytes to the target's built-in file.
(cd "$work/sample" && "$root/build/fuzz/mchpack") > /dev/null
cp "$work/sample/output.mch" "$work/unpack_reader/sample.mch"
printf '\101\370\001' > "$work/unpack_reader/patch-raster"
printf '\170\130\004\052\060\007' > "$work/unpack_reader/patch-registers"
# The executable: the sample's file as one frame, and twice as two.
mkdir -p "$work/executable"
{ printf '\000'; cat "$work/sample/output.mch"; } > "$work/executable/sample-one"
{ printf '\001'; cat "$work/sample/output.mch" "$work/sample/output.mch"; } > "$work/executable/sample-two"

# The image reader: its kept corpus holds small images of every format, made by the tests' writers.
mkdir -p "$work/image_reader"

status=0
for target in $targets; do
    [ -x "build/fuzz/${target}_fuzz" ] || { echo "$target: no such fuzz target"; status=1; continue; }
    # The budget of a source image, as libFuzzer's limits: no allocation past 64 MiB (the target's
    # budget holds 4 MiB of pixels and 16 MiB of a JPEG decoder's work; libpng holds a chunk of
    # 8 MiB at most), and 10 s for one input.
    limits=""
    [ "$target" = image_reader ] && limits="-malloc_limit_mb=64 -rss_limit_mb=1024 -timeout=10"
    binary=build/fuzz/${target}_fuzz
    regressions=tests/fuzz/regressions/$target
    if [ -d "$regressions" ]; then
        "$binary" "$regressions"/* > "$work/$target-regressions.log" 2>&1 || {
            cat "$work/$target-regressions.log"; echo "$target: a saved regression input fails"; status=1; }
    fi
    kept=tests/fuzz/corpus/$target
    mkdir -p "$work/$target-corpus" "build/fuzz/findings/$target" "$kept"
    # The workers write their logs, fuzz-N.log, where they run: in a folder of the target's own.
    logs=$root/$work/$target-logs
    rm -rf "$logs"
    mkdir -p "$logs"
    # shellcheck disable=SC2086
    if (cd "$logs" && "$root/$binary" $limits -max_total_time="$seconds" -print_final_stats=1 \
        -jobs="$workers" -workers="$workers" -artifact_prefix="$root/build/fuzz/findings/$target/" \
        "$root/$work/$target-corpus" "$root/$kept" "$root/$work/$target") > "$work/$target.log" 2>&1; then
        cat "$logs"/fuzz-*.log >> "$work/$target.log"
        stats=$(grep -hE '^stat::number_of_executed_units' "$logs"/fuzz-*.log | awk '{ sum += $2 } END { print sum }')
        coverage=$(grep -hoE 'cov: [0-9]+ ft: [0-9]+' "$logs"/fuzz-*.log | sort -t' ' -k2n | tail -n 1)
        echo "$target: $stats executions in ${seconds}s on $workers workers from $(ls "$kept" | wc -l) kept inputs, $coverage"
        if [ "$merge" = 1 ]; then
            merged=$(mktemp -d)
            "$binary" -merge=1 -max_len=4096 "$merged" "$kept" "$work/$target-corpus" > "$work/$target-merge.log" 2>&1
            rm -rf "$kept"
            mv "$merged" "$kept"
            chmod 755 "$kept"
            echo "$target: $(ls "$kept" | wc -l) inputs kept in $kept ($(du -sk "$kept" | cut -f1) KiB)"
        fi
    else
        cat "$logs"/fuzz-*.log >> "$work/$target.log" 2>/dev/null || true
        tail -n 40 "$work/$target.log"
        echo "$target: FINDING, input saved in build/fuzz/findings/$target/"
        status=1
    fi
done
exit $status
