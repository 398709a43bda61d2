# unixODBC's isql (an ODBC 2 application) against either driver library: by connection string and by data source, the full statement cycle and error texts.
import os
import subprocess
import sys
import unittest

from client_env import ClientEnv, driver_name_from_args, driver_path_from_args

DRIVER = None
DRIVER_NAME = None
PREFIX = "[Korvane, Inc.][Korvane Quorin Driver]"


def c24(text):
    """A CHAR(24) value as the driver returns it: blank-padded to the field width."""
    return text.ljust(24)


class IsqlTest(unittest.TestCase):
    def setUp(self):
        self.env = ClientEnv(DRIVER, driver_name=DRIVER_NAME)

    def tearDown(self):
        self.env.close()

    def isql(self, lines, target=None, options=("-b", "-v")):
        """Runs isql with one statement per line; returns stdout+stderr (isql splits its messages)."""
        if target is None:
            args = ["isql", "-k", self.env.connection_string()]
        else:
            args = ["isql", target]
        text = "".join(line + "\n" for line in lines)
        done = subprocess.run(args + list(options), input=text, capture_output=True, text=True,
                              env=self.env.env, timeout=120)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertNotIn("AddressSanitizer", done.stderr)
        self.assertNotIn("runtime error", done.stderr)
        return done.stdout + done.stderr

    def rows(self, select, target=None):
        """The rows of one SELECT as lists of column texts, header line first (isql -d| -c)."""
        out = self.isql([select], target, ("-b", "-v", "-d|", "-c"))
        self.assertNotIn("[ISQL]ERROR", out, select)
        self.assertNotIn(PREFIX, out, select)
        return [line.split("|") for line in out.splitlines() if line]

    def row_count(self, statement, target=None):
        out = self.isql([statement], target)
        self.assertNotIn("[ISQL]ERROR", out, statement)
        for line in out.splitlines():
            if line.startswith("SQLRowCount returns "):
                return int(line.split()[-1])
        self.fail("no row count printed for " + statement + ":\n" + out)

    def make_roads(self, target=None):
        out = self.isql([
            "CREATE TABLE ROADS (NAME CHAR(24), LANES DOUBLE, TOLL LOGICAL)",
            "INSERT INTO ROADS (NAME, LANES, TOLL) VALUES ('Harbour Road', 2, 0)",
            "INSERT INTO ROADS (NAME, LANES, TOLL) VALUES ('Ring Motorway', 6, 1)",
            # Without a column list the first value stands for FeatureId and is ignored.
            "INSERT INTO ROADS VALUES (99, 'Mill Lane', 1, 0)",
            "INSERT INTO ROADS (NAME) VALUES ('North Avenue')",
        ], target)
        self.assertNotIn("[ISQL]ERROR", out)
        self.assertNotIn(PREFIX, out)

    def test_statement_cycle_by_connection_string(self):
        self.make_roads()
        self.assertEqual(self.env.files(), ["ROADS.DBF", "ROADS.QRN", "ROADS.QRX"])

        self.assertEqual(self.rows("SELECT FeatureId, NAME, LANES FROM ROADS ORDER BY NAME"), [
            ["FeatureId", "NAME", "LANES"],
            ["1.0", c24("Harbour Road"), "2.0"],
            ["3.0", c24("Mill Lane"), "1.0"],
            ["4.0", c24("North Avenue"), ""],
            ["2.0", c24("Ring Motorway"), "6.0"],
        ])
        self.assertEqual(self.rows("SELECT NAME FROM ROADS WHERE LANES > 1 AND TOLL = 0"),
                         [["NAME"], [c24("Harbour Road")]])

        self.assertEqual(self.row_count("UPDATE ROADS SET LANES = 3 WHERE LANES < 3"), 2)
        self.assertEqual(self.rows("SELECT NAME, LANES FROM ROADS WHERE LANES = 3 ORDER BY NAME"),
                         [["NAME", "LANES"], [c24("Harbour Road"), "3.0"], [c24("Mill Lane"), "3.0"]])

        self.assertEqual(self.row_count("DELETE FROM ROADS WHERE NAME LIKE '%Road%'"), 1)
        self.assertEqual(self.rows("SELECT NAME FROM ROADS ORDER BY NAME"),
                         [["NAME"], [c24("Mill Lane")], [c24("North Avenue")], [c24("Ring Motorway")]])
        self.assertEqual(self.row_count("DELETE FROM ROADS WHERE LANES > 100"), 0)

        out = self.isql(["DROP TABLE ROADS"])
        self.assertNotIn("[ISQL]ERROR", out)
        self.assertEqual(self.env.files(), [])

    def test_data_source_sees_the_same_database(self):
        self.make_roads(target=self.env.dsn)
        # Rows written through the data source are read back through a connection string.
        self.assertEqual(self.rows("SELECT NAME, TOLL FROM ROADS WHERE TOLL = 1"),
                         [["NAME", "TOLL"], [c24("Ring Motorway"), "1"]])
        self.assertEqual(self.rows("SELECT NAME FROM ROADS WHERE FeatureId = 4", self.env.dsn),
                         [["NAME"], [c24("North Avenue")]])

        # isql's "help" lists the tables (SQLTables) and "help ROADS" the columns (SQLColumns).
        self.isql(["CREATE TABLE TOWNS (NAME CHAR(20))"], self.env.dsn)
        tables = self.isql(["help"], self.env.dsn, ("-b", "-v", "-d|"))
        names = sorted(line.split("|")[2] for line in tables.splitlines() if line.count("|") >= 4)
        self.assertEqual(names, ["ROADS", "TOWNS"])
        columns = self.isql(["help ROADS"], self.env.dsn, ("-b", "-v", "-d|"))
        listed = [line.split("|")[3:6] for line in columns.splitlines() if line.count("|") >= 11]
        text_type = "-8" if DRIVER_NAME == "QRNODBC Unicode" else "1"  # SQL_WCHAR from the Unicode library
        self.assertEqual(listed, [["FeatureId", "8", "DOUBLE"], ["NAME", text_type, "CHAR"],
                                  ["LANES", "8", "DOUBLE"], ["TOLL", "-7", "LOGICAL"]])

    def test_failing_statements_report_the_driver_texts(self):
        self.make_roads()
        # The Unicode library names a missing table or column with the ODBC 2 forms of its states.
        unicode = DRIVER_NAME == "QRNODBC Unicode"
        cases = [
            ("SELECT * FROM NOSUCH", *(("S0002", "Base table or view not found") if unicode else ("S0000", "ISAM error"))),
            ("SELEC NAME FROM ROADS", "37000", "Syntax error"),
            ("SELECT WIDTH FROM ROADS", *(("S0022", "Column not found") if unicode else ("S0000", "Semantic error"))),
            ("INSERT INTO ROADS (NAME) VALUES (1 + 2)", "S0000", "Semantic error"),
            ("SELECT NAME FROM ROADS WHERE NAME > 3", "S0000", "Semantic error"),
        ]
        for sql, state, message in cases:
            with self.subTest(sql=sql):
                out = self.isql([sql])
                self.assertIn("[%s]%s%s" % (state, PREFIX, message), out)
        # A failed statement leaves the session and the table usable.
        out = self.isql(["SELECT * FROM NOSUCH", "SELECT NAME FROM ROADS WHERE FeatureId = 2"],
                        options=("-b", "-v", "-d|"))
        self.assertIn("Ring Motorway", out)
        self.assertEqual(len(self.rows("SELECT NAME FROM ROADS")), 5)


if __name__ == "__main__":
    DRIVER = driver_path_from_args(sys.argv)
    DRIVER_NAME = driver_name_from_args(sys.argv)
    unittest.main(verbosity=2)
