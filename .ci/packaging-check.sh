#!/usr/bin/env bash
# Packaging check, run after the tests: lints the manual pages, installs the
# kit into a temporary prefix and runs the installed programs, builds the
# Debian package, checks its contents (the copyright file and the changelog
# too) and that README.md's install lines name it and its dependencies, lints it with lintian when that is installed and runs the programs
# unpacked from it.
# Usage: .ci/packaging-check.sh BUILD_DIR   (a configured and built tree)
# Needs no terminal and no stdin; every program run has a time limit.
set -euo pipefail

cd "$(dirname "$0")/.."
src=$(pwd)
build=${1:?usage: $0 BUILD_DIR}
build=$(cd "$build" && pwd)
[ -f "$build/CMakeCache.txt" ] || { echo "packaging-check: $build is not a build directory" >&2; exit 1; }

programs=(armortxt unarmtxt adscreen)
kit_version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")

fail() {
  echo "packaging-check: FAIL: $*" >&2
  exit 1
}

# ---------------------------------------------------------------- tools
missing=()
command -v mandoc >/dev/null || command -v groff >/dev/null || missing+=(mandoc)
command -v dpkg-shlibdeps >/dev/null || missing+=(dpkg-dev)
command -v file >/dev/null || missing+=(file)  # CPack's shlibdeps step runs it
command -v gzip >/dev/null || missing+=(gzip)
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq </dev/null
  apt-get install -y -qq "${missing[@]}" </dev/null >/dev/null
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Runs a program the way cron would: no controlling terminal (its messages
# then go to standard error), stdin empty, a time limit.
run_detached() {
  if command -v setsid >/dev/null; then
    timeout 60 setsid -w "$@" </dev/null
  else
    timeout 60 "$@" </dev/null
  fi
}

# ---------------------------------------------------------------- manual pages
for page in "$src"/docs/man/*.1; do
  if command -v mandoc >/dev/null; then
    out=$(mandoc -Tlint "$page" 2>&1 || true)
    [ -z "$out" ] || fail "mandoc -Tlint $page:"$'\n'"$out"
  fi
  if command -v groff >/dev/null; then
    out=$(groff -man -ww -z "$page" 2>&1 || true)
    [ -z "$out" ] || fail "groff -man -ww -z $page:"$'\n'"$out"
  fi
done
echo "packaging-check: manual pages lint clean"

# Encodes a file of random bytes whole and in parts with BIN/armortxt, decodes
# both with BIN/unarmtxt and compares the bytes; then runs BIN/adscreen.
exercise() {
  local bin=$1 where=$2
  local dir="$work/run-$where"
  mkdir -p "$dir/whole" "$dir/parts"
  head -c 300000 /dev/urandom >"$dir/sample.bin"

  (cd "$dir/whole" && run_detached "$bin/armortxt" ../sample.bin) 2>"$dir/enc.log" ||
    fail "$where armortxt exited $?: $(cat "$dir/enc.log")"
  [ -s "$dir/whole/sample.64" ] || fail "$where armortxt wrote no sample.64: $(cat "$dir/enc.log")"
  (cd "$dir/whole" && run_detached "$bin/unarmtxt" sample.64) 2>"$dir/dec.log" ||
    fail "$where unarmtxt exited $?: $(cat "$dir/dec.log")"
  cmp "$dir/sample.bin" "$dir/whole/sample.bin" || fail "$where: decoded file differs"

  (cd "$dir/parts" && run_detached "$bin/armortxt" ../sample.bin /M100) 2>"$dir/enc-m.log" ||
    fail "$where armortxt /M100 exited $?: $(cat "$dir/enc-m.log")"
  [ -s "$dir/parts/sample03.64" ] && [ ! -e "$dir/parts/sample04.64" ] ||
    fail "$where armortxt /M100 did not write three parts: $(ls "$dir/parts")"
  (cd "$dir/parts" && run_detached "$bin/unarmtxt" 'sample??.64' /M) 2>"$dir/dec-m.log" ||
    fail "$where unarmtxt /M exited $?: $(cat "$dir/dec-m.log")"
  cmp "$dir/sample.bin" "$dir/parts/sample.bin" || fail "$where: joined file differs"

  local p first
  for p in "${programs[@]}"; do
    first=$(run_detached "$bin/$p" --version | head -n 1) || fail "$where $p --version exited $?"
    [ "$first" = "$p (armorkit) $kit_version" ] || fail "$where $p --version says: $first"
  done

  local ad
  ad=$(run_detached "$bin/adscreen" 2>&1 >/dev/null) || fail "$where adscreen exited $?"
  grep -q 'QUAYSIDE BBS -- ' <<<"$ad" || fail "$where adscreen printed no contact line"
  echo "packaging-check: $where programs encode, decode, join and show the advert"
}

# ---------------------------------------------------------------- cmake --install
prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
for p in "${programs[@]}"; do
  [ -x "$prefix/bin/$p" ] || fail "cmake --install put no bin/$p"
  page="$prefix/share/man/man1/$p.1.gz"
  [ -f "$page" ] || page="$prefix/share/man/man1/$p.1"
  [ -f "$page" ] || fail "cmake --install put no man1 page for $p"
  if [[ $page == *.gz ]]; then
    gzip -dc "$page" | cmp - "$src/docs/man/$p.1" || fail "installed $page is not docs/man/$p.1"
  fi
done
exercise "$prefix/bin" installed

# ---------------------------------------------------------------- Debian package
(cd "$build" && cpack -G DEB -B "$work/deb" </dev/null >"$work/cpack.log" 2>&1) ||
  fail "cpack -G DEB: $(cat "$work/cpack.log")"
debs=("$work"/deb/armorkit_*.deb)
[ -f "${debs[0]}" ] || fail "cpack wrote no armorkit_*.deb: $(cat "$work/cpack.log")"
deb=${debs[0]}

listing=$(dpkg-deb -c "$deb")
for p in "${programs[@]}"; do
  grep -Eq "^-rwxr-xr-x .* \./usr/bin/$p$" <<<"$listing" || fail "$deb has no executable /usr/bin/$p"
  grep -Eq "^-rw-r--r-- .* \./usr/share/man/man1/$p\.1\.gz$" <<<"$listing" ||
    fail "$deb has no /usr/share/man/man1/$p.1.gz"
done
[ "$(dpkg-deb -f "$deb" Package)" = armorkit ] || fail "package name is not armorkit"
grep -q 'libc6' <<<"$(dpkg-deb -f "$deb" Depends)" || fail "Depends lacks libc6 (shlibdeps did not run)"
[ "$(dpkg-deb -f "$deb" Description | wc -l)" -gt 3 ] || fail "package has no long description"
grep -Eq "^-rw-r--r-- .* \./usr/share/doc/armorkit/copyright$" <<<"$listing" ||
  fail "$deb has no /usr/share/doc/armorkit/copyright"
grep -Eq "^-rw-r--r-- .* \./usr/share/doc/armorkit/changelog\.Debian\.gz$" <<<"$listing" ||
  fail "$deb has no /usr/share/doc/armorkit/changelog.Debian.gz"

# The README's install lines as written: the package name cpack wrote, and
# its dependency list (names only: the versions follow the build machine).
readme_debs=$(grep -o 'armorkit_[^ /]*\.deb' "$src/README.md" | sort -u)
[ "$readme_debs" = "$(basename "$deb")" ] ||
  fail "README.md names ${readme_debs//$'\n'/ }; cpack wrote $(basename "$deb")"
readme_deps=$(tr '\n' ' ' <"$src/README.md" | grep -o 'as `dpkg-deb -f` shows them:[^.]*' |
  sed 's/.*shows them://' | grep -o '`[^`]*`' | tr -d '`' | sort -u)
package_deps=$(dpkg-deb -f "$deb" Depends | tr ',|' '\n\n' | sed 's/(.*)//; s/ //g' | grep -v '^$' | sort -u)
[ -n "$readme_deps" ] || fail "README.md lists no dependencies after 'as \`dpkg-deb -f\` shows them:'"
[ "$readme_deps" = "$package_deps" ] ||
  fail "README.md lists the dependencies ${readme_deps//$'\n'/ }; the package has ${package_deps//$'\n'/ }"
echo "packaging-check: README.md names $(basename "$deb") and its dependencies ($package_deps)"

dpkg-deb -x "$deb" "$work/unpacked"
version="$(dpkg-deb -f "$deb" Version)"
top=$(gzip -dc "$work/unpacked/usr/share/doc/armorkit/changelog.Debian.gz" | head -n 1)
[[ $top == "armorkit ($version) "* ]] || fail "the changelog's newest entry is not $version: $top"
# The stand-alone "License: Expat" paragraph holds the text, one blank indented.
cmp -s <(awk 'text {print} /^License: Expat$/ && last == "" {text = 1} {last = $0}' "$src/packaging/copyright" |
  sed 's/^ //; s/^\.$//') \
  <(sed -n '5,$p' "$src/LICENSE") || fail "packaging/copyright's licence text is not LICENSE's"

# lintian, when it is installed: an error (E:) fails the check; warnings are shown.
if command -v lintian >/dev/null; then
  report=$(lintian --tag-display-limit 0 "$deb" 2>&1 | grep -v '^running with root privileges' || true)
  [ -z "$report" ] || echo "$report"
  if grep -q '^E: ' <<<"$report"; then fail "lintian reports errors on $deb"; fi
  echo "packaging-check: lintian reports no error"
else
  echo "packaging-check: lintian is not installed; the package was not linted"
fi

exercise "$work/unpacked/usr/bin" unpacked

echo "packaging-check: OK ($(basename "$deb"))"
