#!/usr/bin/env bash
# Times unarmtxt decoding the encoder's output of a random file against
# coreutils' base64 -d decoding base64 -w 72 output of the same file, on the
# same disk, the two alternating; prints the median ratio and unarmtxt's
# peak RSS. Then checks that a text with a bad character every 10,000 lines
# decodes to what the exact rules give (a bad character counts as "A").
#
# Usage: bench/unarmtxt/decode_bench.sh [MiB=256] [runs=7] [build dir=build]
# or `cmake --build build --target bench_decode`; BENCH_SIZE_MB and BENCH_RUNS
# stand for the first two; files go to BENCH_OUT/unarmtxt (BENCH_OUT
# defaults to the build dir's bench-out/), never into the source tree.
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
mib="${1:-${BENCH_SIZE_MB:-256}}"
runs="${2:-${BENCH_RUNS:-7}}"
build="$(cd "${3:-${BENCH_BUILD:-$root/build}}" && pwd)"
bin="$build/bin"
work="${BENCH_OUT:-$build/bench-out}/unarmtxt"

for tool in "$bin/unarmtxt" "$bin/armortxt" base64 cmp; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
[ -x /usr/bin/time ] || { echo "missing /usr/bin/time (Debian package time)" >&2; exit 1; }

rm -rf "$work" && mkdir -p "$work" && cd "$work"
echo "making $mib MiB of random data in $work"
head -c "$((mib * 1024 * 1024))" /dev/urandom > data.bin
"$bin/armortxt" data.bin /O < /dev/null > /dev/null 2>&1
base64 -w 72 data.bin > data.b72
mv data.bin orig.bin   # unarmtxt writes data.bin, the name in the header

median() { sort -g | awk '{a[NR] = $1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }

# One timed run: seconds and peak KiB, after the last run's output is gone
# and its dirty pages are written, so runs do not pay for each other.
timed() {
  rm -f data.bin coreutils.bin
  sync
  /usr/bin/time -v -o time.txt "$@" < /dev/null > /dev/null 2> stderr.txt || true
  local elapsed rss
  elapsed=$(awk -F': ' '/Elapsed \(wall clock\)/ {n = split($2, t, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + t[i]; print s}' time.txt)
  rss=$(awk -F': ' '/Maximum resident set size/ {print $2}' time.txt)
  echo "$elapsed $rss"
}

: > ratios.txt; : > ours.txt; : > theirs.txt; peak=0
for ((i = 1; i <= runs; i++)); do
  if ((i % 2)); then
    read -r ours rss < <(timed "$bin/unarmtxt" data.64)
    cmp -s data.bin orig.bin || { echo "run $i: unarmtxt output differs" >&2; exit 1; }
    read -r theirs _ < <(timed sh -c 'base64 -d data.b72 > coreutils.bin')
  else
    read -r theirs _ < <(timed sh -c 'base64 -d data.b72 > coreutils.bin')
    read -r ours rss < <(timed "$bin/unarmtxt" data.64)
    cmp -s data.bin orig.bin || { echo "run $i: unarmtxt output differs" >&2; exit 1; }
  fi
  ((rss > peak)) && peak=$rss
  echo "$ours" >> ours.txt; echo "$theirs" >> theirs.txt
  awk -v a="$ours" -v b="$theirs" 'BEGIN {printf "%.4f\n", a / b}' >> ratios.txt
  printf 'run %d: unarmtxt %.2f s, base64 -d %.2f s\n' "$i" "$ours" "$theirs"
done
printf 'median: unarmtxt %.2f s, base64 -d %.2f s, ratio %.3f (target 0.35)\n' \
  "$(median < ours.txt)" "$(median < theirs.txt)" "$(median < ratios.txt)"
printf 'unarmtxt peak RSS: %.1f MiB (target 8)\n' "$(awk -v k="$peak" 'BEGIN {print k / 1024}')"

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
read -r badtime _ < <(timed "$bin/unarmtxt" bad.64)
messages=$(grep -c '^Bad character\.' stderr.txt || true)
if cmp -s data.bin expected.bin && [ "$messages" -eq "$bad" ]; then
  printf 'bad characters: %d lines marked, %d messages, output as the exact rules give (%.2f s)\n' \
    "$bad" "$messages" "$badtime"
else
  echo "bad characters: $bad marked, $messages messages, output differs: FAILED" >&2
  exit 1
fi
rm -f data.bin coreutils.bin expected.bin
