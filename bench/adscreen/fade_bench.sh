#!/usr/bin/env bash
# Builds and runs the advert's fade benchmark (fade_bench.cpp) against the
# sources as they are. Usage: bench/adscreen/fade_bench.sh [runs]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
out="$root/bench/out/adscreen"
mkdir -p "$out"
sources=("$root"/adscreen/*.cpp "$root"/platform/*.cpp "$root/bench/adscreen/fade_bench.cpp")
sources=("${sources[@]/"$root/adscreen/main.cpp"}")
"${CXX:-c++}" -std=c++20 -O2 -Wall -Wextra -I"$root/adscreen" -I"$root" \
  ${sources[@]} -o "$out/fade_bench" -lutil
"$out/fade_bench" "${1:-5}"
