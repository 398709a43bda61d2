#!/usr/bin/env bash
# Builds the driver, registers it in a private odbcinst.ini, makes a sample map database and runs SQL against it with isql.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

need=()
for cmd in cmake:cmake ninja:ninja-build g++:g++ isql:unixodbc odbcinst:odbcinst; do
  command -v "${cmd%%:*}" >/dev/null 2>&1 || need+=("${cmd##*:}")
done
[ -f /usr/include/sql.h ] || need+=(unixodbc-dev)
[ -d /usr/include/gtest ] || need+=(libgtest-dev)
[ -d /usr/include/benchmark ] || need+=(libbenchmark-dev)
[ -f /usr/include/unicode/ucol.h ] || need+=(libicu-dev)
if [ ${#need[@]} -gt 0 ]; then
  echo "== Installing: ${need[*]}"
  if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${need[@]}"
fi

echo "== Building (Release)"
cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
ninja -C "$root/build/release" qrnodbc

demo="$root/build/demo"
lib="$root/build/release/qrnodbc/driver/libqrnodbc.so"
rm -rf "$demo"
mkdir -p "$demo/maps"
cat > "$demo/odbcinst.ini" <<INI
[QRNODBC]
Description = Quorin map files
Driver = $lib
Setup = $lib
Threading = 2
INI
cat > "$demo/odbc.ini" <<INI
[maps]
Driver = QRNODBC
DBQ = $demo/maps
INI
# Only the private configuration is used; the machine's odbcinst.ini is never touched.
export ODBCSYSINI="$demo" ODBCINSTINI=odbcinst.ini ODBCINI="$demo/odbc.ini"
echo "== Driver registered in $demo/odbcinst.ini"
odbcinst -q -d

connect="DRIVER=QRNODBC;DBQ=$demo/maps"
run_sql() {
  echo
  echo "-- $1"
  printf '%s\n' "$1" | isql -k "$connect" -b -v -c
}

echo "== Making the sample database in $demo/maps"
run_sql "CREATE TABLE ROADS (NAME CHAR(24), LANES DOUBLE, TOLL LOGICAL)"
run_sql "INSERT INTO ROADS (NAME, LANES, TOLL) VALUES ('Harbour Road', 2, 0)"
run_sql "INSERT INTO ROADS (NAME, LANES, TOLL) VALUES ('Ring Motorway', 6, 1)"
run_sql "INSERT INTO ROADS (NAME, LANES, TOLL) VALUES ('Mill Lane', 1, 0)"
run_sql "INSERT INTO ROADS (NAME, LANES, TOLL) VALUES ('North Avenue', 4, 0)"
run_sql "CREATE TABLE TOWNS (NAME CHAR(20), PEOPLE DOUBLE)"
# Without a column list the first value stands for FeatureId, which the driver assigns itself.
run_sql "INSERT INTO TOWNS VALUES (0, 'Eastwick', 12500)"
run_sql "INSERT INTO TOWNS VALUES (0, 'Lowmoor', 830)"
ls -l "$demo/maps"

echo
echo "== Running SQL"
run_sql "SELECT NAME, LANES FROM ROADS WHERE LANES > 2 ORDER BY NAME"
run_sql "UPDATE ROADS SET LANES = 2 WHERE NAME LIKE 'Mill%'"
run_sql "DELETE FROM ROADS WHERE TOLL = 1"
run_sql "SELECT FeatureId, NAME, LANES, TOLL FROM ROADS"
run_sql "SELECT R.NAME, T.NAME FROM ROADS R, TOWNS T WHERE T.PEOPLE > 1000 ORDER BY R.NAME"
echo
echo "== The catalog through the data source 'maps' (isql's 'help': tables, then the columns of ROADS)"
printf 'help\n' | isql maps -b -v -c -d,
printf 'help ROADS\n' | isql maps -b -v -c -d,
echo
echo "Done. Point a data source at your own directory as the README shows."
