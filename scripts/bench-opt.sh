#!/bin/sh
# mchopt's bench, on the colour photographs of Debian's python3-skimage (astronaut, chelsea, coffee,
# hubble_deep_field, motorcycle_left, rocket), on every core unless said otherwise:
#  1. for each of BENCH_OPT_SECONDS (default "10 30 60 300") seconds: the floor (each pixel its
#     nearest colour), the baselines of four colours for the whole picture and of each line's four
#     set before its pixels (bench/opt_figures --baselines), mchopt's mean and largest CIEDE2000 as
#     mchview --source measures them, the ratio to the floor, and the median ratio;
#  2. one core's scan lines evaluated a second (bench/opt_figures --rate); the figure at
#     BENCH_OPT_SHORT seconds (default 10) on 1, 2, 4 and every core; and the search's own lines a
#     second over 3 s (bench/opt_figures --search-rate) on one thread and on every core, and the
#     share of a single core's pace that each core keeps with all of them at work;
#  3. at BENCH_OPT_DITHER seconds (default 30): the plain and the 3 x 3 blurred figure with
#     --dither none, diffusion and ordered;
#  4. at BENCH_OPT_FRAMES seconds (default 60): two frames' blend beside one frame, and the floor
#     of a blend.
# (Debian's gnome-backgrounds, 43.1 in bookworm, holds drawn backgrounds in WebP and no photograph.)
# Not part of the tests.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
seconds=${BENCH_OPT_SECONDS:-10 30 60 300}
short=${BENCH_OPT_SHORT:-10}
dither_seconds=${BENCH_OPT_DITHER:-30}
frames_seconds=${BENCH_OPT_FRAMES:-60}
cmake --preset bench > /dev/null
cmake --build --preset bench -j "$(nproc)" --target mchopt mchpack mchpack_opt_figures > /dev/null
bin=$root/build/bench
figures=$bin/bench/mchpack_opt_figures
work=$root/build/bench-opt
rm -rf "$work"
mkdir -p "$work"
(cd "$work" && apt-get download python3-skimage > /dev/null 2>&1 && dpkg-deb -x python3-skimage_*_all.deb deb)
data=$work/deb/usr/lib/python3/dist-packages/skimage/data
images="astronaut.png chelsea.png coffee.png hubble_deep_field.jpg motorcycle_left.png rocket.jpg"
cores=$(nproc)
[ "$cores" -gt 30 ] && cores=30

# opt OUT SECONDS IMAGE [OPTION...]: runs mchopt, converts what it made; prints its output's lines.
opt() {
    out=$1 s=$2 image=$3
    shift 3
    "$bin/mchopt" --force --seconds "$s" -o "$out" "$@" "$data/$image" | tr -d '\r'
    for frame in "$out" "$out/1" "$out/2"; do
        [ -f "$frame/output.png.rp" ] && (cd "$frame" && "$bin/mchpack" > /dev/null)
    done
    return 0
}
mean_of() { sed -n 's/^Difference from .*: mean \([0-9.]*\), largest \([0-9.]*\)$/\1 \2/p'; }
floor_of() { sed -n 's/^Floor .*: \([0-9.]*\); the picture is \([0-9.]*\) x the floor.$/\1 \2/p'; }
median() { sort -n | awk '{ r[NR] = $1 } END { print (NR % 2) ? r[(NR + 1) / 2] : (r[NR / 2] + r[NR / 2 + 1]) / 2 }'; }

echo "== 1. One frame on $cores cores, beside four colours for the picture and four a line set before it"
printf '%-22s %6s %8s %8s %6s %6s %8s %7s\n' image floor picture4 line4 s mean largest ratio
for image in $images; do
    "$figures" --baselines "$data/$image" > "$work/baselines-${image%.*}"
done
for s in $seconds; do
    for image in $images; do
        lines=$(opt "$work/$s-${image%.*}" "$s" "$image")
        set -- $(echo "$lines" | mean_of) $(echo "$lines" | floor_of) $(cat "$work/baselines-${image%.*}")
        printf '%-22s %6s %8s %8s %6s %6s %8s %7s\n' "$image" "$3" "$6" "$8" "$s" "$1" "$2" "$4"
        echo "$s $4" >> "$work/ratios"
    done
done
for s in $seconds; do
    echo "median ratio to the floor at $s s: $(awk -v s="$s" '$1 == s { print $2 }' "$work/ratios" | median)"
done

echo "== 2. Speed: one core's scan lines evaluated a second; the figure at $short s on 1, 2, 4 and $cores threads;"
echo "   the search's lines a second on $cores threads against $cores times those on one"
printf '%-22s %10s %7s %7s %7s %7s %11s %11s %6s\n' image lines/s 1 2 4 "$cores" search/1 "search/$cores" share
for image in $images; do
    first=$(echo $seconds | cut -d' ' -f1)
    rate=$("$figures" --rate "$data/$image" "$work/$first-${image%.*}" | cut -d' ' -f1)
    row=""
    for threads in 1 2 4 "$cores"; do
        row="$row $(opt "$work/threads-$threads-${image%.*}" "$short" "$image" --threads "$threads" | mean_of | cut -d' ' -f1)"
    done
    one=$("$figures" --search-rate "$data/$image" "$work/$first-${image%.*}" 1 | cut -d' ' -f1)
    all=$("$figures" --search-rate "$data/$image" "$work/$first-${image%.*}" "$cores" | cut -d' ' -f1)
    share=$(awk -v a="$all" -v o="$one" -v c="$cores" 'BEGIN { printf "%.2f", a / (o * c) }')
    printf '%-22s %10s %7s %7s %7s %7s %11s %11s %6s\n' "$image" "$rate" $row "$one" "$all" "$share"
done

echo "== 3. Dithering at $dither_seconds s: the plain figure and the 3 x 3 blurred one"
printf '%-22s %16s %16s %16s\n' image none diffusion ordered
for image in $images; do
    row=""
    for dither in none diffusion ordered; do
        opt "$work/dither-$dither-${image%.*}" "$dither_seconds" "$image" --dither "$dither" > /dev/null
        set -- $("$figures" "$data/$image" "$work/dither-$dither-${image%.*}")
        row="$row $2/$4"
    done
    printf '%-22s %16s %16s %16s\n' "$image" $row
done

echo "== 4. Two frames at $frames_seconds s: the blend beside one frame, and the floor of a blend"
printf '%-22s %8s %8s %7s %11s\n' image one two two/one blend-floor
for image in $images; do
    one=$(opt "$work/one-${image%.*}" "$frames_seconds" "$image" | mean_of | cut -d' ' -f1)
    opt "$work/two-${image%.*}" "$frames_seconds" "$image" --frames 2 > /dev/null
    set -- $("$figures" "$data/$image" "$work/two-${image%.*}/1" "$work/two-${image%.*}/2")
    printf '%-22s %8s %8s %7s %11s\n' "$image" "$one" "$2" "$(awk -v a="$2" -v b="$one" 'BEGIN { printf "%.3f", a / b }')" "$6"
done
