# Sourced by the benchmarks: where their inputs and outputs may go.
# bench_out_dir DIR: makes DIR, prints its full path, and refuses (exit 2) a
# directory in the source tree ($root) that is not under a build directory
# ($build, or <source>/build*): benchmarks write hundreds of megabytes.
bench_out_dir() {
  mkdir -p "$1"
  local dir
  dir=$(cd "$1" && pwd)
  case "$dir/" in
    "$build"/* | "$root"/build*/*) ;;
    "$root"/*) echo "the benchmark's files may not go into the source tree: $dir" >&2; exit 2 ;;
  esac
  printf '%s\n' "$dir"
}
