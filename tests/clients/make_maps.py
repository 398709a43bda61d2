#!/usr/bin/python3
# Makes the sample database the client snippets read: ROADS and TOWNS, written through the driver.
"""Usage: make_maps.py DIRECTORY [DRIVER]

Creates DIRECTORY if needed and makes ROADS (NAME CHAR(24), LANES DOUBLE, TOLL LOGICAL) and TOWNS
(NAME CHAR(24), ROAD DOUBLE) in it, with NULLs, numbers, logicals and non-ASCII names. DRIVER is the
registered driver name, "QRNODBC Unicode" unless given; the driver must be registered first.
"""
import os
import sys

UNICODE_DRIVER = "QRNODBC Unicode"
ROADS = [("Hauptstraße", 2, 1), ("Łódź Ring", 6.5, 0), ("Rue du café", None, None)]
TOWNS = [("Berlin", 1), ("Łódź", 2), ("Paris", 3)]


def make_maps(directory, driver=UNICODE_DRIVER):
    import pyodbc
    pyodbc.setDecimalSeparator(".")
    os.makedirs(directory, exist_ok=True)
    db = pyodbc.connect("DRIVER={%s};DBQ=%s" % (driver, os.path.abspath(directory)), autocommit=True)
    if driver != UNICODE_DRIVER:
        # The ANSI library is an ODBC 2 driver: the manager widens its text byte by byte, so
        # text goes in and out as UTF-8 bytes instead.
        db.setdecoding(pyodbc.SQL_CHAR, encoding="utf-8")
        db.setencoding("utf-8")
    cursor = db.cursor()
    cursor.execute("CREATE TABLE ROADS (NAME CHAR(24), LANES DOUBLE, TOLL LOGICAL)")
    cursor.execute("CREATE TABLE TOWNS (NAME CHAR(24), ROAD DOUBLE)")
    cursor.executemany("INSERT INTO ROADS (NAME, LANES, TOLL) VALUES (?, ?, ?)", ROADS)
    cursor.executemany("INSERT INTO TOWNS (NAME, ROAD) VALUES (?, ?)", TOWNS)
    cursor.close()
    db.close()


if __name__ == "__main__":
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    make_maps(*sys.argv[1:])
    print("ROADS and TOWNS made in " + os.path.abspath(sys.argv[1]))
