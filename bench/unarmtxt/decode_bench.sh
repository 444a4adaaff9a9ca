#!/usr/bin/env bash
# Times unarmtxt decoding the encoder's own text of a random file, against
# coreutils' base64 -d decoding base64 -w 72 output of the same file and
# against the floor (write_floor: the decoded size written from memory in
# 1 MiB writes), all on the same disk, in turns whose order is shuffled from
# round to round (bench/shuffle.sh); prints
# the medians, their ratios and the peak RSS of each. Then checks that a text
# with a bad character every 10,000 lines decodes as the exact rules say
# (a bad character counts as "A"), and times each kernel alone in memory.
#
# Usage: bench/unarmtxt/decode_bench.sh [MiB=256] [runs=7] [build dir=build]
#          [output dir=<build dir>/bench-out/unarmtxt]
# or `cmake --build build --target bench_decode`; BENCH_SIZE_MB, BENCH_RUNS,
# BENCH_BUILD stand for the first three, BENCH_OUT/unarmtxt for the fourth.
# The output directory may not be in the source tree (a build directory in
# it is fine). KIT_KERNEL=scalar|ssse3|avx2 times that kernel.
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
mib="${1:-${BENCH_SIZE_MB:-256}}"
runs="${2:-${BENCH_RUNS:-7}}"
build="$(cd "${3:-${BENCH_BUILD:-$root/build}}" && pwd)"
bin="$build/bin"
. "$root/bench/bench_out.sh"
. "$root/bench/shuffle.sh"
work=$(bench_out_dir "${4:-${BENCH_OUT:-$build/bench-out}/unarmtxt}")

for tool in "$bin/unarmtxt" "$bin/armortxt" base64 cmp "${CXX:-c++}"; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
[ -x /usr/bin/time ] || { echo "missing /usr/bin/time (Debian package time)" >&2; exit 1; }

cd "$work"
"${CXX:-c++}" -O2 -std=c++20 -Wall -Wextra -o write_floor "$root/bench/unarmtxt/write_floor.cpp"
bytes=$((mib * 1024 * 1024))
if ! [ -f orig.bin ] || [ "$(stat -c %s orig.bin)" -ne "$bytes" ] || ! [ -f data.64 ] || ! [ -f data.b72 ]; then
  echo "making $mib MiB of random data in $work"
  rm -f data.bin data.64 data.b72
  head -c "$bytes" /dev/urandom > data.bin
  "$bin/armortxt" data.bin /O < /dev/null > /dev/null 2>&1
  base64 -w 72 data.bin > data.b72
  mv data.bin orig.bin   # unarmtxt writes data.bin, the name in the header
fi
trap 'rm -f "$work"/data.bin "$work"/coreutils.bin "$work"/floor.bin "$work"/expected.bin' EXIT

median() { sort -g | awk '{a[NR] = $1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }

# One timed run: seconds and peak KiB, after the last run's output is gone
# and its dirty pages are written, so runs do not pay for each other.
timed() {
  rm -f data.bin coreutils.bin floor.bin
  sync
  local start end
  start=$EPOCHREALTIME
  /usr/bin/time -f %M -o rss.txt "$@" < /dev/null > /dev/null 2> stderr.txt || true
  end=$EPOCHREALTIME
  echo "$(awk -v a="$start" -v b="$end" 'BEGIN {printf "%.4f", b - a}') $(tail -n 1 rss.txt)"
}

ours() { timed "$bin/unarmtxt" data.64; }
theirs() { timed sh -c 'base64 -d data.b72 > coreutils.bin'; }
floor() { timed ./write_floor floor.bin "$bytes"; }

: > ours.txt; : > theirs.txt; : > floor.txt; : > r_theirs.txt; : > r_floor.txt
peak=0; peakTheirs=0
for ((i = 0; i < runs; i++)); do
  shuffle_order ours theirs floor
  for what in "${order[@]}"; do
    # Each run and its check finish before the next starts.
    read -r t rss <<< "$("$what")"
    if [ "$what" = ours ] && ! cmp -s data.bin orig.bin; then
      echo "run $((i + 1)): unarmtxt output differs" >&2
      exit 1
    fi
    echo "$t" >> "$what.txt"
    case $what in
      ours) ((rss > peak)) && peak=$rss; o=$t ;;
      theirs) ((rss > peakTheirs)) && peakTheirs=$rss; b=$t ;;
      floor) f=$t ;;
    esac
  done
  awk -v a="$o" -v b="$b" 'BEGIN {printf "%.4f\n", a / b}' >> r_theirs.txt
  awk -v a="$o" -v b="$f" 'BEGIN {printf "%.4f\n", a / b}' >> r_floor.txt
  printf 'run %d: unarmtxt %.3f s, base64 -d %.3f s, floor %.3f s\n' "$((i + 1))" "$o" "$b" "$f"
done
printf 'median of %d, %d MiB, kernel %s: unarmtxt %.3f s, base64 -d %.3f s, floor %.3f s\n' \
  "$runs" "$mib" "${KIT_KERNEL:-best}" "$(median < ours.txt)" "$(median < theirs.txt)" "$(median < floor.txt)"
printf 'ratios (medians of the runs'"'"' ratios): unarmtxt / base64 -d %.3f (target 0.10), unarmtxt / floor %.2f, floor / base64 -d %.3f\n' \
  "$(median < r_theirs.txt)" "$(median < r_floor.txt)" \
  "$(awk -v a="$(median < floor.txt)" -v b="$(median < theirs.txt)" 'BEGIN {print a / b}')"
printf 'peak RSS: unarmtxt %.1f MiB (target 12), base64 -d %.1f MiB\n' \
  "$(awk -v k="$peak" 'BEGIN {print k / 1024}')" "$(awk -v k="$peakTheirs" 'BEGIN {print k / 1024}')"

# Bad characters: one "*" in every 10,000th data line. The exact rules give
# it the value 0, which is the value of "A": base64 -d of the same text with
# "A" there gives the bytes to expect.
# The encoder's lines end in CR LF; awk sees them without the CR. The data
# stands between the second and the third empty line.
awk 'BEGIN {ORS = "\r\n"} {sub(/\r$/, "")} /^$/ {++empty} empty >= 2 && length($0) == 72 && ++n % 10000 == 0 {$0 = substr($0, 1, 9) "*" substr($0, 11)} {print}' \
  data.64 > bad.64
bad=$(grep -c '^.........\*' bad.64 || true)
awk '{sub(/\r$/, "")} /^$/ {++empty} empty == 2 && length($0) >= 4 && !/^-/ {gsub(/\*/, "A"); print}' \
  bad.64 | base64 -d > expected.bin
read -r badtime _ <<< "$(timed "$bin/unarmtxt" bad.64)"
messages=$(grep -c '^Bad character\.' stderr.txt || true)
if cmp -s data.bin expected.bin && [ "$messages" -eq "$bad" ]; then
  printf 'bad characters: %d lines marked, %d messages, output as the exact rules give (%.3f s)\n' \
    "$bad" "$messages" "$badtime"
else
  echo "bad characters: $bad marked, $messages messages, output differs: FAILED" >&2
  exit 1
fi
rm -f bad.64

# Each kernel alone, in memory.
if [ -f "$build/unarmtxt/libunarmtxt_engine.a" ]; then
  "${CXX:-c++}" -std=c++20 -O2 -Wall -Wextra -I"$root/unarmtxt" -I"$root" -o kernel_bench \
    "$root/bench/unarmtxt/kernel_bench.cpp" "$build/unarmtxt/libunarmtxt_engine.a" \
    "$build/platform/libplatform.a"
  ./kernel_bench
fi
