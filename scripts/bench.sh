#!/usr/bin/env bash
# Builds Release and runs the end-to-end benchmark: our driver against the SQLite ODBC driver through one manager.
# Usage: scripts/bench.sh [benchmark options, e.g. --rows 100000]; BUILD_DIR overrides build/release.
#        scripts/bench.sh locks [--seconds N]: writers and readers in processes sharing one table.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build/release}"

if ! ls /usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc*.so >/dev/null 2>&1; then
  echo "The SQLite ODBC driver is missing: apt-get install -y libsqliteodbc" >&2
  exit 1
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQRN_SANITIZE=OFF -DQRN_BENCH=ON >/dev/null
# "locks": processes sharing a table through the Unicode library (--seconds N, 60 unless given).
if [ "${1:-}" = "locks" ]; then
  shift
  ninja -C "$build" qrnodbcw locks_bench
  exec "$build/bench/locks/locks_bench" "$@"
fi
ninja -C "$build" qrnodbc e2e_bench
# The fixture is cached beside the program, one set of files per row count.
exec "$build/bench/e2e/e2e_bench" "$@"
