#!/usr/bin/env bash
# Times armortxt against coreutils' base64 -w 72 on the same random input,
# both writing to the same disk, alternating, and prints the median ratios and
# armortxt's peak RSS. Usage: bench/armortxt/bench_encode.sh [build dir] [runs]
# or `cmake --build build --target bench_encode`; BENCH_SIZE_MB (256) and
# BENCH_RUNS (7) set the input size and the runs, files go to
# BENCH_OUT/armortxt (BENCH_OUT defaults to the build dir's bench-out/).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-${BENCH_BUILD:-$root/build}}" && pwd)
runs=${2:-${BENCH_RUNS:-7}}
mib=${BENCH_SIZE_MB:-256}
armortxt=$build/bin/armortxt
work=${BENCH_DIR:-${BENCH_OUT:-$build/bench-out}/armortxt}
mkdir -p "$work"
cd "$work"
trap 'rm -f "$work"/*.64 "$work"/peer.out' EXIT

[ -f input.bin ] && [ "$(stat -c %s input.bin)" -eq $((mib << 20)) ] ||
  head -c $((mib << 20)) /dev/urandom > input.bin

seconds() {  # wall time of a command, in seconds
  local start end
  start=$(date +%s.%N)
  "$@" > /dev/null 2>&1 < /dev/null
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}

median() { sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }

peer() { base64 -w 72 input.bin > peer.out; }
single() { rm -f input.64; "$armortxt" input.bin /o; }
multi() { rm -f input??.64; "$armortxt" input.bin /m4096 /o; }
meter() { rm -f input.64; "$armortxt" input.bin /o /p; }

declare -A times
for mode in peer single multi meter; do times[$mode]=""; done
for ((i = 0; i < runs; i++)); do
  for mode in peer single multi meter; do
    times[$mode]+="$(seconds $mode)"$'\n'
  done
done
declare -A med
for mode in peer single multi meter; do med[$mode]=$(printf '%s' "${times[$mode]}" | median); done

printf 'input: %d MiB random, %d alternating runs, median wall time\n' "$mib" "$runs"
printf '  base64 -w 72 (coreutils)  %.3f s\n' "${med[peer]}"
for mode in single multi meter; do
  ratio=$(echo "${med[$mode]} / ${med[peer]}" | bc -l)
  case $mode in
    single) label="armortxt               " ;;
    multi) label="armortxt /M4096        " ;;
    meter) label="armortxt /P            " ;;
  esac
  printf '  %s  %.3f s   ratio %.2f\n' "$label" "${med[$mode]}" "$ratio"
done
meterOver=$(echo "(${med[meter]} / ${med[single]} - 1) * 100" | bc -l)
printf '  /P costs %.1f %% over the plain run\n' "$meterOver"

rss() {  # peak resident set of one armortxt run, KiB
  /usr/bin/time -v "$armortxt" "$@" 2>&1 >/dev/null </dev/null | awk -F: '/Maximum resident/ {gsub(/ /, "", $2); print $2}'
}
rm -f input.64
printf 'peak RSS, %d MiB input: %s KiB\n' "$mib" "$(rss input.bin /o)"
rm -f input.64
truncate -s 2G big.bin
printf 'peak RSS, 2 GiB input:   %s KiB\n' "$(rss big.bin /o)"
rm -f big.bin big.64
