# pandas.read_sql over pyodbc. The driver has no transactions, so autocommit=True; the driver
# manager widens an ODBC 2 driver's text byte by byte, so read and send text as UTF-8 instead.
import os
import warnings

import pandas
import pyodbc

warnings.simplefilter("ignore", UserWarning)  # pandas prefers SQLAlchemy; a DBAPI connection works


def connect(text):
    db = pyodbc.connect(text, autocommit=True)
    db.setdecoding(pyodbc.SQL_CHAR, encoding="utf-8")
    db.setencoding("utf-8")
    return db


def show(frame):
    for row in frame.itertuples(index=False):
        print(" | ".join("NULL" if pandas.isna(v) else str(v).rstrip() for v in row))


db = connect("DSN=" + os.environ["QRN_DSN"])                        # by data source
# Catalog rows: the table name is column 3 (TABLENAME), the column name column 4 (COLUMNNAME).
print(" | ".join(sorted(t[2] for t in db.cursor().tables(tableType="TABLE"))))
print(" | ".join(c[3] for c in db.cursor().columns(table="ROADS")))
db.close()

db = connect(os.environ["QRN_CONNECT"])                             # by connection string
show(pandas.read_sql("SELECT T.NAME, R.FeatureId, R.LANES, R.TOLL FROM TOWNS T, ROADS R "
                     "WHERE T.ROAD = R.FeatureId ORDER BY T.ROAD DESC", db))
show(pandas.read_sql("SELECT NAME FROM ROADS WHERE LANES > ? ORDER BY LANES", db, params=[1]))
cursor = db.cursor()
for sql, values in [("INSERT INTO ROADS (NAME, LANES, TOLL) VALUES (?, ?, ?)", ["Café Lane", 1, 0]),
                    ("UPDATE ROADS SET LANES = ? WHERE NAME = ?", [3, "Café Lane"]),
                    ("DELETE FROM ROADS WHERE NAME = ?", ["Łódź Ring"])]:
    print(cursor.execute(sql, values).rowcount)
cursor.close()
show(pandas.read_sql("SELECT FeatureId, NAME, LANES, TOLL FROM ROADS ORDER BY FeatureId", db))
db.close()
