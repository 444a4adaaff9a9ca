# Sourced by the benchmarks that time modes in rounds: each round's order is
# shuffled, since a run writing a large file leaves the disk busy for the
# next and a rotation would put each mode always after the same one.
# Seeded by BENCH_SEED, so a run can be repeated in the same order.
RANDOM=${BENCH_SEED:-2045}
# shuffle_order MODES...: the modes into the array `order`, shuffled (not
# printed: a subshell would not move RANDOM on).
shuffle_order() {
  order=("$@")
  local i j swap
  for ((i = ${#order[@]} - 1; i > 0; i--)); do
    j=$((RANDOM % (i + 1)))
    swap=${order[i]}
    order[i]=${order[j]}
    order[j]=$swap
  done
}
