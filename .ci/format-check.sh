#!/usr/bin/env bash
# Fails when a C++ file of the tree is not as clang-format 14 writes it
# (the tree's .clang-format), and shows the change it would make. Pinned to
# 14: another version formats some constructs differently, and the check
# must give one answer on every machine.
# Usage: .ci/format-check.sh [TREE]   (default: the tree this script is in)
set -euo pipefail
root=${1:-"$(dirname "$0")/.."}
cd "$root"
format=clang-format-14
if ! command -v "$format" >/dev/null; then
  echo "format-check: $format is not installed (apt-get install clang-format-14)" >&2
  exit 2
fi
folders=(platform coderkit armortxt unarmtxt adscreen tests bench)
for folder in "${folders[@]}"; do
  [ -d "$folder" ] || { echo "format-check: no folder $folder in $(pwd)" >&2; exit 2; }
done
# find rather than git ls-files, so that a copy of the tree outside git
# checks too.
mapfile -t files < <(find "${folders[@]}" -type f \( -name '*.cpp' -o -name '*.h' \) | LC_ALL=C sort)
if [ ${#files[@]} -eq 0 ]; then
  echo "format-check: no C++ files found under ${folders[*]}" >&2
  exit 2
fi
bad=0
for file in "${files[@]}"; do
  if ! "$format" --style=file "$file" | diff -u --label "$file" --label "$file (formatted)" "$file" -; then
    bad=$((bad + 1))
  fi
done
if [ "$bad" -gt 0 ]; then
  echo "format-check: $bad of ${#files[@]} C++ files are not formatted; $format -i FILE formats one" >&2
  exit 1
fi
echo "format-check: all ${#files[@]} C++ files formatted"
