#!/bin/sh
# mchopt's bench: on photographs from Debian's python3-skimage (astronaut, chelsea, coffee,
# hubble_deep_field, motorcycle_left, rocket), for each of BENCH_OPT_SECONDS (default "10 60 300")
# seconds on every core, prints the floor (each pixel its nearest colour), mchopt's mean and
# largest CIEDE2000 as mchview --source measures them, its ratio to the floor and the scan lines
# evaluated a second a thread; then the median ratio at each time. Not part of the tests.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
seconds=${BENCH_OPT_SECONDS:-10 60 300}
cmake --preset release > /dev/null
cmake --build --preset release -j "$(nproc)" > /dev/null
work=$root/build/bench-opt
rm -rf "$work"
mkdir -p "$work"
(cd "$work" && apt-get download python3-skimage > /dev/null 2>&1 && dpkg-deb -x python3-skimage_*_all.deb deb)
data=$work/deb/usr/lib/python3/dist-packages/skimage/data
threads=$(nproc)
[ "$threads" -gt 30 ] && threads=30
printf '%-22s %7s %6s %7s %8s %7s %10s\n' image floor s mean largest ratio lines/s/thread
for s in $seconds; do
    for image in astronaut.png chelsea.png coffee.png hubble_deep_field.jpg motorcycle_left.png rocket.jpg; do
        out=$work/$s-${image%.*}
        line=$("$root/build/release/mchopt" --force --seconds "$s" -o "$out" "$data/$image" | tr -d "\r")
        made=$(echo "$line" | sed -n 's/^Made .*: [0-9]* s, \([0-9]*\) scan lines evaluated.*/\1/p')
        mean=$(echo "$line" | sed -n 's/^Difference from .*: mean \([0-9.]*\), largest \([0-9.]*\)$/\1 \2/p')
        floor=$(echo "$line" | sed -n 's/^Floor .*: \([0-9.]*\); the picture is \([0-9.]*\) x the floor.$/\1 \2/p')
        set -- $mean $floor
        rate=$(awk -v n="$made" -v s="$s" -v t="$threads" 'BEGIN { printf "%.0f", n / s / t }')
        printf '%-22s %7s %6s %7s %8s %7s %10s\n' "$image" "$3" "$s" "$1" "$2" "$4" "$rate"
        echo "$s $4" >> "$work/ratios"
    done
done
for s in $seconds; do
    median=$(awk -v s="$s" '$1 == s { print $2 }' "$work/ratios" | sort -n | awk '{ r[NR] = $1 } END { print (NR % 2) ? r[(NR + 1) / 2] : (r[NR / 2] + r[NR / 2 + 1]) / 2 }')
    echo "median ratio to the floor at $s s: $median"
done
