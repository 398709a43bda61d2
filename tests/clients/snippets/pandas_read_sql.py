# pandas.read_sql over pyodbc, with autocommit=True: reads need no transaction.
import os
import warnings

import pandas
import pyodbc

warnings.simplefilter("ignore", UserWarning)  # pandas prefers SQLAlchemy; a DBAPI connection works


def show(frame):
    for row in frame.itertuples(index=False):
        print(" | ".join("NULL" if pandas.isna(v) else str(v).rstrip() for v in row))


db = pyodbc.connect("DSN=" + os.environ["QRN_DSN"], autocommit=True)      # by data source
print(" | ".join(sorted(t.table_name for t in db.cursor().tables(tableType="TABLE"))))
print(" | ".join(c.column_name for c in db.cursor().columns(table="ROADS")))
db.close()

db = pyodbc.connect(os.environ["QRN_CONNECT"], autocommit=True)           # by connection string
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
