# pyodbc with its default settings on the Unicode library: text crosses as UTF-16 both ways, with no
# setdecoding or setencoding. autocommit=True here; the default (manual commit) works with commit()
# and rollback().
import os

import pyodbc


def show(*values):
    print(" | ".join("NULL" if v is None else str(v).rstrip() for v in values))


db = pyodbc.connect("DSN=" + os.environ["QRN_DSN"], autocommit=True)      # by data source
show(*sorted(row.table_name for row in db.cursor().tables(tableType="TABLE")))
show(*(row.column_name for row in db.cursor().columns(table="ROADS")))
db.close()

db = pyodbc.connect(os.environ["QRN_CONNECT"], autocommit=True)           # by connection string
cursor = db.cursor()
for row in cursor.execute("SELECT T.NAME, R.FeatureId, R.LANES, R.TOLL FROM TOWNS T, ROADS R "
                          "WHERE T.ROAD = R.FeatureId ORDER BY T.ROAD DESC"):
    show(*row)
for row in cursor.execute("SELECT NAME FROM ROADS WHERE LANES > ? ORDER BY LANES", 1):
    show(row.NAME)
for sql, values in [("INSERT INTO ROADS (NAME, LANES, TOLL) VALUES (?, ?, ?)", ["São Paulo 🗺", 1, False]),
                    ("UPDATE ROADS SET LANES = ? WHERE NAME = ?", [3.5, "São Paulo 🗺"]),
                    ("DELETE FROM ROADS WHERE NAME = ?", ["Łódź Ring"])]:
    show(cursor.execute(sql, values).rowcount)
for row in cursor.execute("SELECT FeatureId, NAME, LANES, TOLL FROM ROADS ORDER BY FeatureId"):
    show(*row)
print(cursor.execute("SELECT FeatureId FROM ROADS WHERE NAME = ?", "São Paulo 🗺").fetchval())
db.close()
