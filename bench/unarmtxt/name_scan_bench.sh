#!/usr/bin/env bash
# Times the header scan's search for a name string over a text of MB
# megabytes with none in it (Base64 lines of random data), by its rules
# alone and with the look ahead, against `grep -c -i 'name *='` on the same
# text, already in the page cache; prints each one's speed and the ratio.
#
# Usage: bench/unarmtxt/name_scan_bench.sh [MB=346] [runs=5] [build dir=build]
#          [output dir=<build dir>/bench-out/unarmtxt-scan]
# or `cmake --build build --target bench_name_scan`; BENCH_SIZE_MB, BENCH_RUNS,
# BENCH_BUILD and BENCH_OUT stand for them as for every benchmark.
# KIT_KERNEL=scalar times the plain twin of the look ahead. Last, the
# program itself (unarmtxt text.64, best of the runs) against the same grep.
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
mb="${1:-${BENCH_SIZE_MB:-346}}"
runs="${2:-${BENCH_RUNS:-5}}"
build="$(cd "${3:-${BENCH_BUILD:-$root/build}}" && pwd)"
. "$root/bench/bench_out.sh"
work=$(bench_out_dir "${4:-${BENCH_OUT:-$build/bench-out}/unarmtxt-scan}")
for lib in unarmtxt/libunarmtxt_engine.a coderkit/libcoderkit.a platform/libplatform.a; do
  [ -f "$build/$lib" ] || { echo "missing $build/$lib: build the project first" >&2; exit 1; }
done

cd "$work"
"${CXX:-c++}" -std=c++20 -O2 -Wall -Wextra -I"$root/unarmtxt" -I"$root" \
  "$root/bench/unarmtxt/name_scan_bench.cpp" \
  "$build/unarmtxt/libunarmtxt_engine.a" "$build/coderkit/libcoderkit.a" "$build/platform/libplatform.a" \
  -lutil -pthread -o name_scan_bench
bytes=$((mb * 1000 * 1000))
if ! [ -f text.64 ] || [ "$(stat -c %s text.64)" -ne "$bytes" ]; then
  echo "making $mb MB of Base64 lines with no name string in $work"
  head -c $((bytes / 74 * 54 + 54)) /dev/urandom | base64 -w 72 | sed 's/$/\r/' | head -c "$bytes" > text.64
fi
cat text.64 > /dev/null  # in the page cache for every reader alike

best=1e30
for ((i = 0; i < runs; i++)); do
  start=$EPOCHREALTIME
  count=$(grep -c -i 'name *=' text.64 || true)
  end=$EPOCHREALTIME
  best=$(awk -v a="$start" -v b="$end" -v best="$best" 'BEGIN {t = b - a; print (t < best) ? t : best}')
done
printf "grep -c -i 'name *=': %s lines, %.3f s, %.2f GB/s\n" "$count" "$best" \
  "$(awk -v t="$best" -v n="$bytes" 'BEGIN {print n / t / 1e9}')"
./name_scan_bench text.64 "$runs" | tee scan.txt
ahead=$(awk '/^looking ahead/ {for (i = 1; i <= NF; i++) if ($i == "s,") print $(i - 1)}' scan.txt)
printf 'look ahead / grep: %.2f (target <= 4), look ahead >= 2 GB/s: %s\n' \
  "$(awk -v a="$ahead" -v g="$best" 'BEGIN {print a / g}')" \
  "$(awk -v t="$ahead" -v n="$bytes" 'BEGIN {print (n / t / 1e9 >= 2) ? "yes" : "no"}')"

# The program itself over the same text: the mail reader's scan, which
# passes over the buffer's lines with the same look ahead.
[ -x "$build/bin/unarmtxt" ] || { echo "missing $build/bin/unarmtxt: build the project first" >&2; exit 1; }
mkdir -p run && cd run
program=1e30
for ((i = 0; i < runs; i++)); do
  start=$EPOCHREALTIME
  "$build/bin/unarmtxt" ../text.64 < /dev/null > /dev/null 2>&1 || true
  end=$EPOCHREALTIME
  program=$(awk -v a="$start" -v b="$end" -v best="$program" 'BEGIN {t = b - a; print (t < best) ? t : best}')
done
printf 'unarmtxt text.64 (the whole program, start to end): %.3f s, %.2f GB/s, %.2f x grep\n' "$program" \
  "$(awk -v t="$program" -v n="$bytes" 'BEGIN {print n / t / 1e9}')" \
  "$(awk -v a="$program" -v g="$best" 'BEGIN {print a / g}')"
