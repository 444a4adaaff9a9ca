#!/usr/bin/env bash
# Builds of unarmtxt side by side on one mailbox, beside the floor
# (mail_floor.cpp): ROUNDS interleaved rounds, each run into an empty folder
# after a sync; prints each build's median and the median of its rounds'
# own ratios to the floor.
# Usage: bench/mail/side_by_side.sh MAILBOX OUTDIR ROUNDS UNARMTXT...
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
box="$1" out="$2" rounds="$3"
shift 3
mkdir -p "$out"
"${CXX:-c++}" -O2 -std=c++20 -o "$out/mail_floor" "$root/bench/mail/mail_floor.cpp"
rm -rf "$out/kit" && mkdir -p "$out/kit"
(cd "$out/kit" && "$1" "$box" < /dev/null > /dev/null 2>&1) || true
find "$out/kit" -type f -printf '%s\n' > "$out/sizes"
wall() {
  local start end
  start=$(date +%s.%N)
  "$@" < /dev/null > /dev/null 2>&1 || true
  end=$(date +%s.%N)
  echo "$end - $start" | bc
}
declare -A times
for ((r = 0; r < rounds; r++)); do
  rm -rf "$out/floor" && mkdir -p "$out/floor" && sync
  f=$("$out/mail_floor" "$box" "$out/sizes" "$out/floor")
  times[floor]+="$f "
  for bin in "$@"; do
    rm -rf "$out/kit" && mkdir -p "$out/kit" && sync
    t=$(cd "$out/kit" && wall "$bin" "$box")
    times[$bin]+="$t "
  done
done
python3 - "$(wc -l < "$out/sizes")" "${times[floor]}" "$@" <<PY
import statistics, sys
files, floor = sys.argv[1], [float(v) for v in sys.argv[2].split()]
runs = {$(for b in "$@"; do printf '"%s": "%s",' "$b" "${times[$b]}"; done)}
print("%s files; floor median %.3f s (%s)" % (files, statistics.median(floor), " ".join("%.3f" % v for v in floor)))
for name in sys.argv[3:]:
    t = [float(v) for v in runs[name].split()]
    ratio = statistics.median(a / b for a, b in zip(t, floor))
    print("%-50s median %.3f s  %.2f x floor (rounds: %s)" % (name, statistics.median(t), ratio, " ".join("%.3f" % v for v in t)))
PY
