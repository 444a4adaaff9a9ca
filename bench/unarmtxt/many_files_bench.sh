#!/usr/bin/env bash
# Many files into one folder: a mailbox of N one-line attachments decoded
# into an empty folder, for N = 20,000 and 200,000 (BENCH_FILES to change the
# first; the second is ten times it). A run that looks names up in a way
# that grows with the folder shows here: the larger run should take about
# ten times the smaller one's time, and at most twelve. Beside each, the
# floor (bench/mail/mail_floor.cpp: the mailbox read once, then as many files
# of the same sizes made from one thread), whose own ratio says what the
# file system itself adds for a larger folder.
#
# Usage: bench/unarmtxt/many_files_bench.sh [OUTDIR]
# or `cmake --build build --target bench_many_files`.
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(cd "${BENCH_BUILD:-$root/build}" && pwd)"
out="${1:-${BENCH_OUT:-$build/bench-out}/many_files}"
unarmtxt="$build/bin/unarmtxt"
small="${BENCH_FILES:-20000}"
large=$((small * 10))

. "$root/bench/bench_out.sh"
out=$(bench_out_dir "$out")

make_mailbox() {  # files target
  python3 - "$1" "$2" <<'PY'
import sys
n, target = int(sys.argv[1]), sys.argv[2]
with open(target, "w") as f:
    for i in range(n):
        f.write("From a@example.org Mon Jan  1 00:00:00 2024\nMIME-Version: 1.0\n"
                "Content-Type: multipart/mixed; boundary=b\n\n--b\n"
                "Content-Type: application/octet-stream; name=\"Line-%d.txt\"\n"
                "Content-Transfer-Encoding: base64\n\nT25lIGxpbmUgb2YgdGV4dC4K\n--b--\n\n" % i)
PY
}

seconds() {  # folder mailbox
  rm -rf "$1" && mkdir -p "$1" && sync
  local start end
  start=$(date +%s.%N)
  (cd "$1" && "$unarmtxt" "$2" < /dev/null > /dev/null 2>&1) || true
  end=$(date +%s.%N)
  python3 -c "print(round($end - $start, 3))"
}

floor() {  # folder mailbox
  find "$1" -type f -printf '%s\n' > "$1.sizes"
  rm -rf "$1.floor" && mkdir -p "$1.floor" && sync
  "$out/mail_floor" "$2" "$1.sizes" "$1.floor"
}

"${CXX:-c++}" -O2 -std=c++20 -Wall -Wextra -o "$out/mail_floor" "$root/bench/mail/mail_floor.cpp"
make_mailbox "$small" "$out/small.mbox"
make_mailbox "$large" "$out/large.mbox"
ts=$(seconds "$out/small" "$out/small.mbox")
made_small=$(find "$out/small" -type f | wc -l)
fs=$(floor "$out/small" "$out/small.mbox")
tl=$(seconds "$out/large" "$out/large.mbox")
made_large=$(find "$out/large" -type f | wc -l)
fl=$(floor "$out/large" "$out/large.mbox")
printf '%7d files: unarmtxt %7.3fs  floor %7.3fs\n' "$made_small" "$ts" "$fs"
printf '%7d files: unarmtxt %7.3fs  floor %7.3fs\n' "$made_large" "$tl" "$fl"
printf 'ratio: unarmtxt %.2f, floor %.2f (linear: 10; at most 12)\n' \
  "$(python3 -c "print($tl / $ts)")" "$(python3 -c "print($fl / $fs)")"
