# One short session of a real client stack against the driver: the client runs its snippet (the one the README quotes) and its output is compared.
import os
import shutil
import subprocess
import sys
import unittest

from client_env import ClientEnv, driver_path_from_args

HERE = os.path.dirname(os.path.abspath(__file__))
SNIPPETS = os.path.join(HERE, "snippets")

# Each client: the snippet file, the program that must be on the machine, and how to run it.
CLIENTS = {
    "perl": ("perl_dbi.pl", "perl", lambda path: ["perl", path]),
    "php_odbc": ("php_odbc.php", "php", lambda path: ["php", path]),
    "php_pdo": ("php_pdo.php", "php", lambda path: ["php", path]),
    "node": ("node_odbc.js", "node", lambda path: ["node", path]),
    "r": ("r_rodbc.R", "Rscript", lambda path: ["Rscript", "--vanilla", path]),
    "pandas": ("pandas_read_sql.py", "/usr/bin/python3", lambda path: ["/usr/bin/python3", path]),
    "gdal": ("gdal_ogrinfo.sh", "ogrinfo", lambda path: ["sh", path]),
}


def make_database(env):
    """ROADS and TOWNS made through the driver, with NULLs, numbers, logicals and non-ASCII names."""
    import pyodbc
    pyodbc.setDecimalSeparator(".")
    cnxn = pyodbc.connect(env.connection_string(), autocommit=True)
    cnxn.setdecoding(pyodbc.SQL_CHAR, encoding="utf-8")
    cnxn.setencoding("utf-8")
    cur = cnxn.cursor()
    cur.execute("CREATE TABLE ROADS (NAME CHAR(24), LANES DOUBLE, TOLL LOGICAL)")
    cur.execute("CREATE TABLE TOWNS (NAME CHAR(24), ROAD DOUBLE)")
    for row in [("Hauptstraße", 2, 1), ("Łódź Ring", 6.5, 0), ("Rue du café", None, None)]:
        cur.execute("INSERT INTO ROADS (NAME, LANES, TOLL) VALUES (?, ?, ?)", *row)
    for row in [("Berlin", 1), ("Łódź", 2), ("Paris", 3)]:
        cur.execute("INSERT INTO TOWNS (NAME, ROAD) VALUES (?, ?)", *row)
    cur.close()
    cnxn.close()


class SessionTest(unittest.TestCase):
    CLIENT = None

    def setUp(self):
        self.env = ClientEnv(DRIVER)
        make_database(self.env)

    def tearDown(self):
        self.env.close()

    def test_session(self):
        snippet, program, command = CLIENTS[self.CLIENT]
        # A client that is missing on this machine is a failure, never a skip.
        self.assertIsNotNone(shutil.which(program), program + " is not installed")
        env = dict(self.env.env)
        env.update({"QRN_DSN": self.env.dsn, "QRN_CONNECT": self.env.connection_string(),
                    "QRN_DIR": self.env.database, "LC_ALL": "C.UTF-8"})
        done = subprocess.run(command(os.path.join(SNIPPETS, snippet)), capture_output=True, env=env,
                              timeout=240, cwd=self.env.root)
        out = done.stdout.decode("utf-8", "replace")
        err = done.stderr.decode("utf-8", "replace")
        self.assertEqual(done.returncode, 0, out + err)
        self.assertNotIn("AddressSanitizer", err)
        self.assertNotIn("runtime error", err)
        with open(os.path.join(SNIPPETS, os.path.splitext(snippet)[0] + ".out"), encoding="utf-8") as f:
            expected = f.read()
        self.maxDiff = None
        self.assertEqual(out, expected, err)


if __name__ == "__main__":
    DRIVER = driver_path_from_args(sys.argv)
    SessionTest.CLIENT = sys.argv.pop(1)
    unittest.main(verbosity=2)
