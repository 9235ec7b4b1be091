#!/usr/bin/env bash
# Builds the libraries as a packager would (no tests, out of the source tree), installs
# them into a temporary prefix, and builds and runs a consumer against the installed
# CMake package and against the pkg-config file. Also checks that the installed system
# library exports its headers' API and not its private helpers.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$(pwd)
jobs=$(nproc 2>/dev/null || echo 4)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"

fail() { echo "install test: $*" >&2; exit 1; }
# Every exported header declares its API as exported; one that does not would hide its
# classes from every application.
for header in "$source_dir"/include/*.h "$source_dir"/platform/include/*.h; do
  case $header in */KIVDUXVisibility.h) continue ;; esac
  grep -q '^KIVDUX_EXPORTED_BEGIN$' "$header" || fail "$header does not wrap its declarations in KIVDUX_EXPORTED_BEGIN/END"
done

cmake -S "$source_dir" -B "$work/build" -DCMAKE_BUILD_TYPE=Release -DDUX_BUILD_TESTS=OFF -DDUX_BUILD_BENCH=OFF \
  -DCMAKE_INSTALL_PREFIX="$prefix" >/dev/null
cmake --build "$work/build" -j"$jobs" >/dev/null
cmake --install "$work/build" >/dev/null

libdir=$(find "$prefix" -name 'libKIVDUXBSP.so' -printf '%h\n' | head -n 1)
[ -n "$libdir" ] || fail "libKIVDUXBSP.so was not installed"
[ -L "$libdir/libKIVDUXBSP.so" ] && [ -e "$libdir/libKIVDUXBSP.so.1" ] || fail "the library carries no SONAME link"
[ -x "$prefix/bin/bspstock" ] || fail "bspstock was not installed"
[ -f "$prefix/include/KIVDUXBSP/KIVVORNStock.h" ] || fail "the exported headers were not installed"
[ ! -e "$prefix/include/KIVDUXBSP/KIVVORNBSPStockImpl.h" ] || fail "a private header was installed"
[ -f "$prefix/share/KIVDUXBSP/examples/pocket.scenario" ] || fail "the examples were not installed"

exported=$(nm -D -C --defined-only "$libdir/libKIVDUXBSP.so")
grep -q 'KIVCreateBSPStock' <<<"$exported" || fail "KIVCreateBSPStock is not exported"
grep -q 'KIVDUXBSPTree::' <<<"$exported" || fail "the tree's methods are not exported"
if grep -q 'KIVVORNBSPStockImpl::' <<<"$exported"; then fail "the private stock implementation is exported"; fi

# The installed command runs from its prefix and finds its libraries there.
"$prefix/bin/bspstock" "$prefix/share/KIVDUXBSP/examples/pocket.scenario" >"$work/bspstock.out" 2>"$work/bspstock.err" ||
  fail "the installed bspstock failed: $(cat "$work/bspstock.err")"

check_volume() {
  local out=$1
  grep -q '^moves played: 1$' "$out" || fail "the consumer did not play its move: $(cat "$out")"
  local volume
  volume=$(sed -n 's/^volume: //p' "$out")
  # The box holds 180000; one slot 5 deep and 10 wide over 60 removes about 3400.
  awk -v v="$volume" 'BEGIN { exit !(v > 176000 && v < 177000) }' || fail "unexpected volume $volume"
}

cmake -S "$source_dir/tests/install/consumer" -B "$work/consumer" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/consumer" >/dev/null
"$work/consumer/consumer" >"$work/consumer.out" 2>"$work/consumer.err"
check_volume "$work/consumer.out"

PKG_CONFIG_PATH="$libdir/pkgconfig" pkg-config --exists kivduxbsp || fail "kivduxbsp.pc is not usable"
# shellcheck disable=SC2046
g++ -o "$work/consumer-pc" "$source_dir/tests/install/consumer/main.cpp" \
  $(PKG_CONFIG_PATH="$libdir/pkgconfig" pkg-config --cflags --libs kivduxbsp) -lKIVDUXTestHost -Wl,-rpath,"$libdir"
"$work/consumer-pc" >"$work/consumer-pc.out" 2>"$work/consumer-pc.err"
check_volume "$work/consumer-pc.out"
echo "install test: 1 passed, 0 failed"
