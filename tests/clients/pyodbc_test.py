# pyodbc with its default settings against either driver library: connect, catalog, parameters of every Python kind, fetch, errors.
import os
import sys
import unittest

from client_env import ClientEnv, driver_name_from_args, driver_path_from_args

DRIVER = None
DRIVER_NAME = None
PREFIX = "[Korvane, Inc.][Korvane Quorin Driver]"


def unicode_library():
    """True for the Unicode library, which pyodbc reaches as an ODBC 3 driver with wide calls."""
    return DRIVER_NAME == "QRNODBC Unicode"


def c24(text):
    """A CHAR(24) value as the driver returns it: blank-padded to the field width."""
    return text.ljust(24)

# The manager must see the private configuration before pyodbc first allocates an environment.
ENV = None
pyodbc = None


def setUpModule():
    global ENV, pyodbc
    ENV = ClientEnv(DRIVER, driver_name=DRIVER_NAME)
    import pyodbc as module
    pyodbc = module


def tearDownModule():
    ENV.close()


class PyodbcTest(unittest.TestCase):
    def setUp(self):
        for name in os.listdir(ENV.database):
            os.remove(os.path.join(ENV.database, name))
        # The driver has no transactions: every statement reaches the files when it runs.
        self.cnxn = pyodbc.connect(ENV.connection_string(), autocommit=True)
        self.cur = self.cnxn.cursor()
        self.cur.execute("CREATE TABLE ROADS (NAME CHAR(24), LANES DOUBLE, TOLL LOGICAL)")

    def tearDown(self):
        self.cur.close()
        self.cnxn.close()

    def fill(self):
        self.cur.executemany("INSERT INTO ROADS (NAME, LANES, TOLL) VALUES (?, ?, ?)", [
            ("Harbour Road", 2, False),
            ("Ring Motorway", 6.5, True),
            ("Mill Lane", 1, False),
            ("North Avenue", None, None),
        ])

    def test_catalog(self):
        self.cur.execute("CREATE TABLE TOWNS (NAME CHAR(20), PEOPLE DOUBLE)")
        tables = self.cur.tables().fetchall()
        self.assertEqual(sorted(row[2] for row in tables), ["ROADS", "TOWNS"])
        self.assertEqual({row[3] for row in tables}, {"TABLE"})
        self.assertEqual([row[2] for row in self.cur.tables(table="t%")], ["TOWNS"])

        columns = [(row[3], row[4], row[5], row[6], row[7]) for row in self.cur.columns(table="TOWNS")]
        # The Unicode library describes text as SQL_WCHAR, transferred as two bytes a character.
        name = ("NAME", -8, "CHAR", 20, 40) if unicode_library() else ("NAME", 1, "CHAR", 20, 20)
        self.assertEqual(columns, [("FeatureId", 8, "DOUBLE", 15, 8), name, ("PEOPLE", 8, "DOUBLE", 15, 8)])
        self.assertEqual([row[3] for row in self.cur.columns(table="ROADS", column="L%")], ["LANES"])
        self.assertEqual(self.cur.columns(table="NOSUCH").fetchall(), [])

    def test_catalog_of_a_logical_column(self):
        # pyodbc reads a catalog column described as unsigned as SQL_C_ULONG: the TYPE column
        # must be signed for the -7 of a LOGICAL column to come through.
        rows = self.cur.columns(table="ROADS", column="TOLL").fetchall()
        self.assertEqual([(row[3], row[4], row[5]) for row in rows], [("TOLL", -7, "LOGICAL")])

    def test_parameters_of_each_kind(self):
        self.fill()
        rows = self.cur.execute("SELECT FeatureId, NAME, LANES, TOLL FROM ROADS").fetchall()
        self.assertEqual([tuple(r) for r in rows], [
            (1.0, c24("Harbour Road"), 2.0, False),
            (2.0, c24("Ring Motorway"), 6.5, True),
            (3.0, c24("Mill Lane"), 1.0, False),
            (4.0, c24("North Avenue"), None, None),
        ])
        self.assertEqual([d[0] for d in self.cur.description], ["FeatureId", "NAME", "LANES", "TOLL"])

        cases = [
            ("NAME = ?", "Mill Lane", ["Mill Lane"]),          # str, bound as UTF-16
            ("NAME LIKE ?", "Harbour%", ["Harbour Road"]),
            ("LANES > ?", 1, ["Harbour Road", "Ring Motorway"]),  # int
            ("LANES < ?", 6.25, ["Harbour Road", "Mill Lane"]),   # float
            ("TOLL = ?", True, ["Ring Motorway"]),                # bool
            ("FeatureId = ?", 3, ["Mill Lane"]),
            ("FeatureId < ?", 2 ** 40, ["Harbour Road", "Mill Lane", "North Avenue", "Ring Motorway"]),  # bound as a 64-bit integer
            ("LANES = ?", None, ["North Avenue"]),  # = ? set to NULL acts as IS NULL
            ("LANES < ?", None, []),
        ]
        for where, value, expected in cases:
            with self.subTest(where=where, value=value):
                got = self.cur.execute("SELECT NAME FROM ROADS WHERE " + where + " ORDER BY NAME",
                                       value).fetchall()
                self.assertEqual([r[0] for r in got], [c24(name) for name in expected])

    def test_text_beyond_ascii_is_stored_as_utf8(self):
        # Python text goes in as UTF-16; the driver stores it as UTF-8 bytes, which an
        # independent reader of the attribute file sees, and a parameter matches it again.
        self.cur.execute("INSERT INTO ROADS (NAME, LANES) VALUES (?, ?)", "Straße über Öd", 1)
        import dbfread
        records = list(dbfread.DBF(os.path.join(ENV.database, "ROADS.DBF"), encoding="utf-8"))
        self.assertEqual([r["NAME"] for r in records], ["Straße über Öd"])
        row = self.cur.execute("SELECT LANES FROM ROADS WHERE NAME = ?", "Straße über Öd").fetchone()
        self.assertEqual(row[0], 1.0)

    def test_text_beyond_ascii_reads_back(self):
        """pyodbc reads CHAR columns as SQL_C_WCHAR. The Unicode library converts the stored UTF-8
        itself. For the ANSI library the manager fetches SQL_C_CHAR, converts it, and reports the byte
        length times two, so multi-byte UTF-8 text comes back with junk after it (known limitation)."""
        self.cur.execute("INSERT INTO ROADS (NAME, LANES) VALUES (?, ?)", "Straße über Öd", 1)
        row = self.cur.execute("SELECT NAME FROM ROADS").fetchone()
        padded = c24("Straße über Öd")[:21]  # 24 bytes of UTF-8: the text and seven blanks
        if unicode_library():
            self.assertEqual(row[0], padded)
        else:
            self.assertTrue(row[0].startswith(padded), row[0])
            self.assertGreater(len(row[0]), len(padded))

    def test_row_counts_and_changes(self):
        self.fill()
        self.assertEqual(self.cur.execute("INSERT INTO ROADS (NAME) VALUES (?)", "Quay").rowcount, 1)
        self.assertEqual(self.cur.execute("UPDATE ROADS SET LANES = ? WHERE LANES < ?", 4, 3).rowcount, 2)
        self.assertEqual(self.cur.execute("UPDATE ROADS SET NAME = ? WHERE NAME = ?",
                                          None, "Quay").rowcount, 1)
        self.assertEqual(self.cur.execute("DELETE FROM ROADS WHERE NAME IS NULL").rowcount, 1)
        self.assertEqual(self.cur.execute("DELETE FROM ROADS WHERE LANES > ?", 100).rowcount, 0)
        rows = self.cur.execute("SELECT NAME, LANES FROM ROADS ORDER BY NAME").fetchall()
        self.assertEqual([tuple(r) for r in rows], [(c24("Harbour Road"), 4.0), (c24("Mill Lane"), 4.0),
                                                    (c24("North Avenue"), None), (c24("Ring Motorway"), 6.5)])

        # A second connection sees the changes: they are on disk when the statement returns.
        other = pyodbc.connect(ENV.connection_string(), autocommit=True)
        count = len(other.cursor().execute("SELECT FeatureId FROM ROADS").fetchall())
        other.close()
        self.assertEqual(count, 4)

    def test_equality_join_gives_the_nested_loop_rows_in_its_order(self):
        # The equality reads ROADS through an index of its keys; NOT (<>) is the same condition
        # without one. The last table is the outer loop, the first the inner, both in file order.
        towns = [(i % 7, "town %d" % i) for i in range(20)] + [(None, "nowhere")]
        roads = [("road %d" % i, float(i % 9) if i % 5 else None) for i in range(40)]
        self.cur.execute("CREATE TABLE TOWNS (ID DOUBLE, NAME CHAR(12))")
        self.cur.executemany("INSERT INTO TOWNS (ID, NAME) VALUES (?, ?)", towns)
        self.cur.executemany("INSERT INTO ROADS (NAME, LANES) VALUES (?, ?)", roads)
        expected = [(c24(road), town.ljust(12)) for tid, town in towns for road, lanes in roads
                    if lanes is not None and tid is not None and lanes == tid and town != "town 3"]
        self.assertGreater(len(expected), 20)
        for condition in ("R.LANES = T.ID", "T.ID = R.LANES", "NOT (R.LANES <> T.ID)"):
            with self.subTest(condition=condition):
                rows = self.cur.execute("SELECT R.NAME, T.NAME FROM ROADS R, TOWNS T WHERE " + condition +
                                        " AND T.NAME <> ?", "town 3").fetchall()
                self.assertEqual([tuple(r) for r in rows], expected)

    def test_many_rows_through_executemany(self):
        self.cur.executemany("INSERT INTO ROADS (NAME, LANES) VALUES (?, ?)",
                             [("road %04d" % i, float(i)) for i in range(500)])
        rows = self.cur.execute("SELECT NAME, LANES FROM ROADS WHERE LANES >= ? ORDER BY NAME DESC",
                                490).fetchall()
        self.assertEqual([r[0] for r in rows], [c24("road %04d" % i) for i in range(499, 489, -1)])

    def test_errors_carry_driver_state_and_text(self):
        cases = [
            # sql, parameters, the ANSI library's states (the driver's, or what the manager maps it
            # to) and text, the Unicode library's ODBC 3 state and text
            ("SELECT * FROM NOSUCH", (), ("S0000",), "ISAM error", "42S02", "Base table or view not found"),
            ("SELEC NAME FROM ROADS", (), ("37000", "42000"), "Syntax error", "42000", "Syntax error"),
            ("SELECT WIDTH FROM ROADS", (), ("S0000",), "Semantic error", "42S22", "Column not found"),
            ("SELECT NAME FROM ROADS WHERE LANES = ?", ("abc",), ("22005", "22018"), "Assignment error",
             "22018", "Assignment error"),
        ]
        for sql, params, states, text, state3, text3 in cases:
            with self.subTest(sql=sql):
                try:
                    self.cur.execute(sql, *params)
                except pyodbc.Error as error:
                    if unicode_library():
                        states, text = (state3,), text3
                    self.assertIn(error.args[0], states, error.args)
                    self.assertIn(PREFIX + text, error.args[1])
                else:
                    self.fail("no error for " + sql)
        # The cursor stays usable after a failure.
        self.assertEqual(self.cur.execute("SELECT NAME FROM ROADS").fetchall(), [])

    def test_manual_commit_is_refused_by_the_ansi_library(self):
        # pyodbc's default is manual commit, which the ANSI library refuses; the Unicode library's
        # transactions are tested with pyodbc's commit() and rollback() in tests/crash.
        if unicode_library():
            self.skipTest("the Unicode library has transactions")
        with self.assertRaises(pyodbc.Error) as caught:
            pyodbc.connect(ENV.connection_string())
        self.assertIn(caught.exception.args[0], ("S1C00", "HYC00"))
        text = "Optional feature not implemented" if unicode_library() else "Driver not capable"
        self.assertIn(PREFIX + text, caught.exception.args[1])
        self.assertEqual(self.cnxn.getinfo(pyodbc.SQL_TXN_CAPABLE), 0)  # SQL_TC_NONE

    def test_connect_without_directory_fails_with_driver_text(self):
        with self.assertRaises(pyodbc.Error) as caught:
            pyodbc.connect(ENV.connection_string().split("DBQ=")[0] + "DBQ=", autocommit=True)
        self.assertEqual(caught.exception.args[0], "08001")
        self.assertIn(PREFIX + "Unable to connect", caught.exception.args[1])


if __name__ == "__main__":
    DRIVER = driver_path_from_args(sys.argv)
    DRIVER_NAME = driver_name_from_args(sys.argv)
    unittest.main(verbosity=2)
