#!/usr/bin/env bash
# Builds and runs the advert's fade benchmark (fade_bench.cpp) against the
# sources as they are. Usage: bench/adscreen/fade_bench.sh [runs], or
# `cmake --build build --target bench_fade`; BENCH_RUNS stands for runs, and
# the program goes to BENCH_OUT/adscreen (BENCH_OUT defaults to build/bench-out).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
out="${BENCH_OUT:-${BENCH_BUILD:-$root/build}/bench-out}/adscreen"
mkdir -p "$out"
sources=("$root"/adscreen/*.cpp "$root"/platform/*.cpp "$root/bench/adscreen/fade_bench.cpp"
  "$root/tests/support/process.cpp")
# The platform's Linux services, not their POSIX fallbacks beside them.
for f in "$root"/platform/posix_*.cpp; do sources=("${sources[@]/"$f"}"); done
# The program's own start and command line are not timed.
sources=("${sources[@]/"$root/adscreen/main.cpp"}")
sources=("${sources[@]/"$root/adscreen/command_line.cpp"}")
# testkit's child starter needs to know where the kit's programs are; the
# benchmark starts only itself.
"${CXX:-c++}" -std=c++20 -O2 -Wall -Wextra -I"$root/adscreen" -I"$root" -I"$root/tests/support" \
  -DKIT_BIN_DIR="\"$root/build/bin\"" \
  ${sources[@]} -o "$out/fade_bench" -lutil
"$out/fade_bench" "${1:-${BENCH_RUNS:-5}}"
