#!/usr/bin/env bash
# Builds every configuration and runs all tests: Release, AddressSanitizer+UBSan, and the Windows cross-build under wine.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="$(nproc)"

run_config() {
  local dir="$1"; shift
  cmake -S "$root" -B "$root/$dir" -G Ninja -DQRN_WERROR=ON "$@" >/dev/null
  ninja -C "$root/$dir" -j "$jobs"
  ctest --test-dir "$root/$dir" -j "$jobs" --output-on-failure --timeout 600
}

echo "== Release build and tests"
# QRN_PACKAGE_TEST=ON (CI, as root) adds the test that installs the Debian package on this machine.
run_config build/release -DCMAKE_BUILD_TYPE=Release -DQRN_PACKAGE_TEST="${QRN_PACKAGE_TEST:-OFF}"

echo "== AddressSanitizer + UndefinedBehaviorSanitizer build and tests"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_config build/asan -DCMAKE_BUILD_TYPE=Debug -DQRN_SANITIZE=ON -DQRN_BENCH=OFF

echo "== Windows 32-bit cross-build, tests under wine"
cmake -S "$root" -B "$root/build/win32" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQRN_WERROR=ON \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" -DQRN_BENCH=OFF >/dev/null
ninja -C "$root/build/win32" -j "$jobs"
"$root/scripts/wine-test.sh" "$root/build/win32" --output-on-failure
