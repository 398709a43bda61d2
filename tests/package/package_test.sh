#!/usr/bin/env bash
# Builds the Debian package, installs it on this machine, uses the driver through the system's
# registration with isql, pyodbc and qrncheck, then removes it. Whatever happens, the machine is
# left as it was found: the package gone and the system odbcinst.ini restored.
# Usage: package_test.sh SOURCE_DIR BUILD_DIR (as root).
set -euo pipefail
root="$1"
build="$2"
package=qrnodbc
driver=QRNODBC
unicode="QRNODBC Unicode"

fail() { echo "FAIL: $*" >&2; exit 1; }
package_state() { dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || echo not-installed; }

[ "$(id -u)" -eq 0 ] || fail "the package test installs a package and must run as root"
state="$(package_state)"
[ "$state" = not-installed ] || fail "$package is already on this machine ($state); the test leaves it alone"

# The system registration only: no private configuration may redirect the installer.
unset ODBCSYSINI ODBCINI ODBCINSTINI
ini="$(odbcinst -j | sed -n 's/^DRIVERS\.*: *//p')"
[ -n "$ini" ] || fail "odbcinst -j names no drivers file"
work="$(mktemp -d "${TMPDIR:-/tmp}/qrnpkgXXXXXX")"
had_ini=0
if [ -e "$ini" ]; then
  cp -p "$ini" "$work/odbcinst.ini.orig"
  had_ini=1
fi
drivers_before="$(odbcinst -q -d 2>/dev/null || true)"

# dpkg, waiting while another installation holds its lock.
run_dpkg() {
  local attempt
  for attempt in $(seq 1 120); do
    if dpkg "$@" >"$work/dpkg.out" 2>&1; then return 0; fi
    grep -qi "lock" "$work/dpkg.out" || break
    sleep 5
  done
  cat "$work/dpkg.out" >&2
  return 1
}

restore() {
  local status=$?
  trap - EXIT INT TERM
  if [ "$(package_state)" != not-installed ]; then
    run_dpkg --purge "$package" || { echo "could not purge $package" >&2; status=1; }
  fi
  if [ "$had_ini" = 1 ]; then cp -p "$work/odbcinst.ini.orig" "$ini"; else rm -f "$ini"; fi
  rm -rf "$work"
  exit "$status"
}
trap restore EXIT
trap 'exit 1' INT TERM

echo "== Building the package"
deb="$("$root/packaging/build-deb.sh" "$build" | tail -n 1)"
[ -f "$deb" ] || fail "no package built"
dpkg-deb -f "$deb" Depends | grep -q 'libodbcinst2' || fail "the package does not depend on libodbcinst2"

echo "== Installing $deb"
run_dpkg -i "$deb" || fail "dpkg -i failed"
odbcinst -q -d | grep -qx "\[$driver\]" || fail "odbcinst -q -d does not list $driver"
registration="$(odbcinst -q -d -n "$driver")"
echo "$registration"
library="$(echo "$registration" | sed -n 's/^Driver=//p')"
case "$library" in
  /usr/lib/*/odbc/libqrnodbc.so) ;;
  *) fail "the driver is registered as '$library', not under the multiarch ODBC directory" ;;
esac
[ -f "$library" ] || fail "$library is missing"
echo "$registration" | grep -qx 'UsageCount=1' || fail "usage count is not 1 after install"
odbcinst -q -d | grep -qx "\[$unicode\]" || fail "odbcinst -q -d does not list $unicode"
unicode_registration="$(odbcinst -q -d -n "$unicode")"
echo "$unicode_registration"
unicode_library="$(echo "$unicode_registration" | sed -n 's/^Driver=//p')"
[ "$unicode_library" = "$(dirname "$library")/libqrnodbcw.so" ] || fail "$unicode is registered as '$unicode_library'"
[ -f "$unicode_library" ] || fail "$unicode_library is missing"
echo "$unicode_registration" | grep -qx 'UsageCount=1' || fail "the Unicode driver's usage count is not 1 after install"
files="$(dpkg-query -L "$package")"

echo "== Installing it again keeps one registration"
run_dpkg -i "$deb" || fail "reinstalling failed"
odbcinst -q -d -n "$driver" | grep -qx 'UsageCount=1' || fail "usage count is not 1 after reinstalling"
odbcinst -q -d -n "$unicode" | grep -qx 'UsageCount=1' || fail "the Unicode driver's usage count is not 1 after reinstalling"

maps="$work/maps"
mkdir "$maps"
connect="DRIVER=$driver;DBQ=$maps"

echo "== isql through the system registration"
output="$(printf '%s\n' \
  "CREATE TABLE ROADS (NAME CHAR(24), LANES DOUBLE)" \
  "INSERT INTO ROADS (NAME, LANES) VALUES ('Mill Lane', 1)" \
  "INSERT INTO ROADS (NAME, LANES) VALUES ('Ring Road', 4)" \
  "SELECT NAME FROM ROADS WHERE LANES > 2" | isql -k "$connect" -b -v 2>&1)" || fail "isql failed: $output"
echo "$output"
echo "$output" | grep -q 'Ring Road' || fail "isql did not return the row"
echo "$output" | grep -q 'Mill Lane' && fail "isql returned a row the condition excludes"

echo "== pyodbc through the system registration"
/usr/bin/python3 - "$connect" <<'PY' || fail "the pyodbc session failed"
import sys
import pyodbc
cnxn = pyodbc.connect(sys.argv[1], autocommit=True)
cursor = cnxn.cursor()
cursor.execute("INSERT INTO ROADS (NAME, LANES) VALUES (?, ?)", "North Avenue", 6)
names = [row.NAME.rstrip() for row in cursor.execute("SELECT NAME FROM ROADS WHERE LANES > ? ORDER BY NAME", 2)]
assert names == ["North Avenue", "Ring Road"], names
cnxn.close()
print("pyodbc rows:", names)
PY

echo "== pyodbc with default decoding through the Unicode driver"
/usr/bin/python3 - "DRIVER={$unicode};DBQ=$maps" <<'PY' || fail "the pyodbc session with the Unicode driver failed"
import sys
import pyodbc
cnxn = pyodbc.connect(sys.argv[1], autocommit=True)
cursor = cnxn.cursor()
assert cnxn.getinfo(pyodbc.SQL_DRIVER_ODBC_VER) == "03.80"
cursor.execute("INSERT INTO ROADS (NAME, LANES) VALUES (?, ?)", "Łódź Ring", 2)
names = [row.NAME.rstrip() for row in cursor.execute("SELECT NAME FROM ROADS WHERE LANES < ?", 3)]
assert names == ["Mill Lane", "Łódź Ring"], names
assert [row.table_name for row in cursor.tables()] == ["ROADS"]
cnxn.close()
print("pyodbc rows through the Unicode driver:", names)
PY

echo "== qrncheck"
check="$(/usr/bin/qrncheck "$maps")" || fail "qrncheck failed: $check"
[ "$check" = "ROADS: ok" ] || fail "qrncheck said: $check"
echo "$check"

echo "== Removing the package"
run_dpkg -r "$package" || fail "dpkg -r failed"
odbcinst -q -d 2>/dev/null | grep -qx "\[$driver\]" && fail "$driver is still registered after removal"
odbcinst -q -d 2>/dev/null | grep -qx "\[$unicode\]" && fail "$unicode is still registered after removal"
while IFS= read -r path; do
  [ -d "$path" ] && continue
  [ -e "$path" ] && fail "$path is left after removal"
done <<< "$files"
run_dpkg --purge "$package" || fail "dpkg --purge failed"
[ "$(package_state)" = not-installed ] || fail "$package is still known to dpkg"

echo "== A registration made before the package survives its removal"
printf '[%s]\nDriver = /opt/qrn/libqrnodbc.so\nSetup = /opt/qrn/libqrnodbc.so\n' "$driver" > "$work/hand.ini"
odbcinst -i -d -f "$work/hand.ini" >/dev/null || fail "registering by hand failed"
run_dpkg -i "$deb" || fail "dpkg -i over a registration made by hand failed"
odbcinst -q -d -n "$driver" | grep -qx 'UsageCount=2' || fail "the package did not add to the usage count"
run_dpkg --purge "$package" || fail "dpkg --purge failed"
odbcinst -q -d -n "$driver" | grep -qx 'UsageCount=1' || fail "the registration made by hand did not survive"
odbcinst -u -d -n "$driver" >/dev/null || fail "unregistering by hand failed"
[ "$(odbcinst -q -d 2>/dev/null || true)" = "$drivers_before" ] || fail "the registered drivers differ from before"
echo "package test passed"
