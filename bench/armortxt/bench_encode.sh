#!/usr/bin/env bash
# The encoder's speed, side by side in one run: armortxt against coreutils'
# base64 -w 72 and against the floor (write_floor: as many bytes as the
# encoded file has, written into a new file 1 MiB a write; also with its
# room reserved, and with its bytes made by a second thread, which is what a
# hand-over between processors costs), all writing new
# files on the same disk, in alternating rounds; each figure is a ratio of
# medians (and the medians of the rounds' own ratios beside them). Also /M
# (a set of about 64 parts) and /P against the plain run,
# the floor written into as many files as /M makes (what a set costs the
# disk alone), the middle half of each mode's runs (the spread that the
# medians hide), 99 parts of /M5 against one file of the same input, and
# the peak RSS. The set and the meter are then timed again against the
# plain run in rounds of those three and the floor in one file and in the
# set's files alone, more of them (BENCH_SET_RUNS, default five times the
# rounds): a 5 % difference is less than the spread of one mode's runs,
# which a few rounds among the other modes cannot settle; and what a set
# adds to armortxt's time is set beside what it adds to the disk's.
#
# Usage: bench/armortxt/bench_encode.sh [output dir] [runs]
#    or  cmake --build build --target bench_encode
#   output dir  where inputs and outputs go (default: $BENCH_OUT/armortxt,
#               BENCH_OUT defaulting to <build>/bench-out); never inside the
#               source tree outside a build directory
#   runs        alternating rounds (default: BENCH_RUNS, else 7)
# Environment: BENCH_BUILD (default <source>/build), BENCH_SIZE_MB (input
# sizes in MiB, one or more separated by blanks, default 256), BENCH_SEED (the
# rounds' order), BENCH_SET_RUNS, KIT_KERNEL.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${BENCH_BUILD:-$root/build}" && pwd)
work=${1:-${BENCH_OUT:-$build/bench-out}/armortxt}
runs=${2:-${BENCH_RUNS:-7}}
set_runs=${BENCH_SET_RUNS:-$((runs * 5))}
read -r -a sizes <<< "${BENCH_SIZE_MB:-256}"
armortxt=$build/bin/armortxt
[ -x "$armortxt" ] || { echo "no $armortxt: build first" >&2; exit 1; }

. "$root/bench/bench_out.sh"
. "$root/bench/shuffle.sh"
work=$(bench_out_dir "$work")
cd "$work"
trap 'rm -f "$work"/*.64 "$work"/peer.out "$work"/floor.out* "$work"/rss-*.txt' EXIT

${CXX:-c++} -O2 -std=c++20 -Wall -Wextra -pthread -o write_floor "$root/bench/armortxt/write_floor.cpp"

# The command of a mode, for an input (base64's is in seconds: it writes standard output).
command_of() {
  case $1 in
    floor) echo ./write_floor floor.out "$floor_bytes" ;;
    floorkeep) echo ./write_floor floor.out "$floor_bytes" keep ;;
    floorrelay) echo ./write_floor floor.out "$floor_bytes" relay ;;
    floorset) echo ./write_floor floor.out "$floor_bytes" keep "$set_files" ;;
    single) echo "$armortxt" "$2" out.64 ;;
    multi) echo "$armortxt" "$2" out.64 "/m$multi_kb" ;;
    meter) echo "$armortxt" "$2" out.64 /p ;;
    parts) echo "$armortxt" "$2" out.64 /m5 ;;
  esac
}

# Wall seconds of one run of a mode; its peak RSS (KiB) goes to rss-<mode>.txt.
seconds() {  # mode, input
  local start end
  local -a cmd
  case $1 in
    peer) cmd=(sh -c 'base64 -w 72 "$0" > peer.out' "$2") ;;
    *) read -r -a cmd <<< "$(command_of "$1" "$2")" ;;
  esac
  start=$EPOCHREALTIME
  /usr/bin/time -a -o "rss-$1.txt" -f '%M' "${cmd[@]}" > /dev/null 2> /dev/null < /dev/null
  end=$EPOCHREALTIME
  echo "$end - $start" | bc -l
}
median() { sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }
ratio() { printf '%.3f' "$(echo "$1 / $2" | bc -l)"; }
peak_rss() { sort -n "rss-$1" | tail -n 1; }  # the largest of a mode's runs

make_input() {  # name, bytes
  [ -f "$1" ] && [ "$(stat -c %s "$1")" -eq "$2" ] || head -c "$2" /dev/urandom > "$1"
}

# One round of each mode, in an order of its own (bench/shuffle.sh). Each
# output is removed before its run (outside the timing): every run writes a
# new file.
declare -A times
run_rounds() {  # rounds, input, modes...
  local rounds=$1 input=$2 mode i
  shift 2
  for mode in "$@"; do times[$mode]=""; done
  for ((i = 0; i < rounds; i++)); do
    shuffle_order "$@"
    for mode in "${order[@]}"; do
      rm -f ./*.64 peer.out floor.out*
      times[$mode]+="$(seconds "$mode" "$input")"$'\n'
    done
  done
}
med() { printf '%s' "${times[$1]}" | median; }
# The rounds' own ratios of two modes, and their median: each round's runs
# come close together, so a drift of the machine over the rounds cancels out.
round_ratios() { paste <(printf '%s' "${times[$1]}") <(printf '%s' "${times[$2]}") | awk '{print $1 / $2}'; }
paired() { round_ratios "$1" "$2" | median | xargs printf '%.3f'; }
# Numbers, one a line, as "median (low-high)" in a printf format: the range
# holding the true median with 95 % confidence, the order statistics
# (n - 1.96 sqrt(n)) / 2 from either end, which assume nothing of the spread.
median_interval() {  # format
  sort -g | awk -v f="$1" '{a[NR]=$1} END {
    m = (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2
    k = int((NR - 1.96 * sqrt(NR)) / 2); if (k < 1) k = 1
    printf f " (" f "-" f ")", m, a[k], a[NR + 1 - k]
  }'
}
# The rounds' own ratios of two modes, and the same of their differences in milliseconds.
paired_interval() { round_ratios "$1" "$2" | median_interval %.3f; }
paired_difference() {
  paste <(printf '%s' "${times[$1]}") <(printf '%s' "${times[$2]}") | awk '{print ($1 - $2) * 1000}' |
    median_interval %.1f
}
# The middle half of a mode's runs, as "first quartile-third quartile".
spread() {
  printf '%s' "${times[$1]}" | sort -g | awk '{a[NR]=$1} END {printf "%.3f-%.3f", a[int(NR/4)+1], a[int(3*NR/4)+1]}'
}

for mib in "${sizes[@]}"; do
  input=input-$mib.bin
  make_input "$input" $((mib << 20))
  rm -f ./*.64 rss-*.txt
  "$armortxt" "$input" out.64 > /dev/null 2>&1
  floor_bytes=$(stat -c %s out.64)
  multi_kb=$((mib * 1024 / 64 > 5 ? mib * 1024 / 64 : 5))  # a set of about 64 parts
  rm -f ./*.64
  "$armortxt" "$input" out.64 "/m$multi_kb" > /dev/null 2>&1
  set_files=$(find . -maxdepth 1 -name 'out*.64' | wc -l)
  rm -f ./*.64
  run_rounds "$runs" "$input" peer floor floorkeep floorrelay floorset single multi meter
  printf '\n%d MiB of random bytes, %d alternating rounds, medians of wall time\n' "$mib" "$runs"
  printf '  base64 -w 72     %.3f s\n' "$(med peer)"
  printf '  floor            %.3f s  (%d bytes, 1 MiB writes)\n' "$(med floor)" "$floor_bytes"
  printf '  floor, fallocate %.3f s  (the same, its room reserved first, as armortxt does)\n' "$(med floorkeep)"
  printf '  floor, relayed   %.3f s  (the same, its bytes made by a second thread into three 1 MiB buffers)\n' "$(med floorrelay)"
  printf '  floor in %d files %.3f s  %s x the one-file floor with fallocate (what a set costs the disk alone)\n' \
    "$set_files" "$(med floorset)" "$(ratio "$(med floorset)" "$(med floorkeep)")"
  printf '  armortxt         %.3f s  %s x base64 -w 72 (target <= 0.15), %s x the floor (target <= 1.3)\n' \
    "$(med single)" "$(ratio "$(med single)" "$(med peer)")" "$(ratio "$(med single)" "$(med floor)")"
  printf '                            %s x the relayed floor (the encoder hands its bytes over likewise)\n' \
    "$(ratio "$(med single)" "$(med floorrelay)")"
  printf '  armortxt /M%-5d %.3f s  %s x the plain run (target <= 1.05)\n' "$multi_kb" "$(med multi)" \
    "$(ratio "$(med multi)" "$(med single)")"
  printf '  armortxt /P      %.3f s  %s x the plain run (target <= 1.05)\n' "$(med meter)" \
    "$(ratio "$(med meter)" "$(med single)")"
  printf '  middle half of the runs: base64 %s, floor %s, armortxt %s, /M %s, /P %s s\n' "$(spread peer)" \
    "$(spread floor)" "$(spread single)" "$(spread multi)" "$(spread meter)"
  printf '  medians of the rounds'"'"' own ratios: armortxt %s x base64 -w 72, %s x the floor; /M %s x, /P %s x the plain run\n' \
    "$(paired single peer)" "$(paired single floor)" "$(paired multi single)" "$(paired meter single)"
  printf '  peak RSS: armortxt %d KiB (target <= 12288), /M %d KiB, /P %d KiB; base64 %d KiB\n' \
    "$(peak_rss single.txt)" "$(peak_rss multi.txt)" "$(peak_rss meter.txt)" "$(peak_rss peer.txt)"
  if ((set_runs > 0)); then
    # The two floors come too: what a set costs the disk alone, in the same rounds.
    run_rounds "$set_runs" "$input" single multi meter floorkeep floorset
    printf '  side by side, %d rounds of these and the floors alone: armortxt %.3f s, /M %.3f s, /P %.3f s\n' \
      "$set_runs" "$(med single)" "$(med multi)" "$(med meter)"
    printf '    (and the floor with its room reserved, %.3f s in one file, %.3f s in %d)\n' \
      "$(med floorkeep)" "$(med floorset)" "$set_files"
    printf '    /M %s x the plain run, %s by the rounds'"'"' own ratios (95 %% interval); /P %s x, %s\n' \
      "$(ratio "$(med multi)" "$(med single)")" "$(paired_interval multi single)" \
      "$(ratio "$(med meter)" "$(med single)")" "$(paired_interval meter single)"
    printf '    middle half of the runs: armortxt %s, /M %s, /P %s s\n' "$(spread single)" "$(spread multi)" \
      "$(spread meter)"
    printf '    what the set adds, by the rounds'"'"' own differences (95 %% interval): to armortxt %s ms, to the floor %s ms\n' \
      "$(paired_difference multi single)" "$(paired_difference floorset floorkeep)"
    printf '    the floor in %d files %s x the one-file floor by the rounds'"'"' own ratios\n' "$set_files" \
      "$(paired_interval floorset floorkeep)"
  fi
done

# 99 parts of /M5 against one file of the same input: the cost of a part.
input=input-parts.bin
make_input "$input" $((99 * 95 * 54))
rm -f rss-*.txt
run_rounds $((runs * 3)) "$input" single parts
per_part=$(echo "($(med parts) - $(med single)) / 99 * 1000000" | bc -l)
printf '\n99 parts of /M5 (%d bytes), %d alternating rounds\n' $((99 * 95 * 54)) $((runs * 3))
printf '  one file %.4f s, 99 parts %.4f s: %.0f microseconds a part (target <= 60)\n' \
  "$(med single)" "$(med parts)" "$per_part"
printf '  peak RSS: %d KiB\n' "$(peak_rss parts.txt)"
