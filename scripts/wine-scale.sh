#!/usr/bin/env bash
# The Windows scale run under wine, by hand (not in CI): ORDER BY a text column of the benchmark's
# 1,000,000-row table under wine against the same query on Linux, then a large table (20,000,000
# rows, about 1 GB of attribute file) scanned by a plain 32-bit host program. The large table is
# written by the Linux build's table layer in a temporary directory and deleted afterwards.
# Usage: scripts/wine-scale.sh [ROWS]; BUILD_DIR and WIN_BUILD_DIR override build/release and
# build/win32, SCALE_DIR the directory the temporary table goes under (TMPDIR, else /var/tmp).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
linux="${BUILD_DIR:-$root/build/release}"
win="${WIN_BUILD_DIR:-$root/build/win32}"
rows="${1:-20000000}"
work="${SCALE_DIR:-${TMPDIR:-/var/tmp}}"

cmake -S "$root" -B "$linux" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQRN_SANITIZE=OFF -DQRN_BENCH=ON >/dev/null
ninja -C "$linux" qrnodbc e2e_bench
cmake -S "$root" -B "$win" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQRN_BENCH=ON \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" >/dev/null
ninja -C "$win" win32_scale
bench="$linux/bench/e2e/e2e_bench"
host="$win/bench/win32/win32_scale.exe"

export WINEPREFIX="$win/wineprefix" WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "creating the wine prefix in $WINEPREFIX"
  wineboot -i >"$win/wineboot.log" 2>&1
  wineserver -w
fi

# The sort: the end-to-end benchmark's cached 1,000,000-row table, best of three on each side.
sql="SELECT NAME, LANES FROM ROADS ORDER BY NAME"
"$bench" --fixture-only
linuxBest=""
for _ in 1 2 3; do
  t=$("$bench" --profile "$sql" | sed -n 's/.* rows in \([0-9.]*\) s$/\1/p')
  linuxBest=$(awk -v a="$t" -v b="${linuxBest:-1e30}" 'BEGIN { print (a < b ? a : b) }')
done
wineOut=$(wine "$host" sort "$linux/bench/e2e/fixture/rows-1000000/qrn" 3 | tr -d '\r')
echo "$wineOut"
wineBest=$(echo "$wineOut" | sed -n 's/.* best of [0-9]* \([0-9.]*\) s$/\1/p')
awk -v w="$wineBest" -v l="$linuxBest" 'BEGIN { printf "ORDER BY NAME, 1000000 rows: wine %.3f s, Linux %.3f s (through unixODBC): %.2fx (target 3x)\n", w, l, w / l }'

# The large table: about 90 bytes a row over its three files.
need=$((rows * 90))
avail=$(df -B1 --output=avail "$work" | tail -1)
if [ "$avail" -lt "$need" ]; then
  echo "$work has $avail bytes free; the $rows-row table needs about $need" >&2
  exit 1
fi
tmp=$(mktemp -d "$work/qrn-scale-XXXXXX")
trap 'rm -rf "$tmp"' EXIT
start=$(date +%s)
"$bench" --write-scale-table "$tmp" "$rows"
echo "written in $(( $(date +%s) - start )) s: $(du -sh "$tmp" | cut -f1) ($(stat -c %s "$tmp/ROADS.DBF") bytes of ROADS.DBF)"
wine "$host" scan "$tmp" | tr -d '\r'
