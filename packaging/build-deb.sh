#!/usr/bin/env bash
# Builds the Debian package: a Release build configured for /usr, installed and packed by CPack.
# Usage: packaging/build-deb.sh [BUILD_DIR]; prints the package's path as its last line.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build/package}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DQRN_TESTS=OFF -DQRN_BENCH=OFF >&2
ninja -C "$build" -j "${QRN_JOBS:-4}" >&2
rm -f "$build"/*.deb
(cd "$build" && cpack -G DEB >&2)
ls "$build"/*.deb
