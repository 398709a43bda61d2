# Each client stack's transaction API against the Unicode library: a change rolled back leaves
# nothing, a change committed stays, and the client sees its own uncommitted change.
import os
import subprocess
import sys
import tempfile
import unittest

import pyodbc

from client_env import ClientEnv, driver_name_from_args, driver_path_from_args
from make_maps import make_maps

# Every script: INSERT 'Gone' and roll back; INSERT 'Kept', UPDATE it and read it back before the
# commit (printing its ROAD), then commit. Each prints "seen 7" for the read of its own change.
SCRIPTS = {
    "pyodbc": ("/usr/bin/python3", "py", r'''
import os, pyodbc
db = pyodbc.connect(os.environ["QRN_CONNECT"])  # the default: autocommit off
db.execute("INSERT INTO TOWNS (NAME, ROAD) VALUES ('Gone', 9)")
db.rollback()
db.execute("INSERT INTO TOWNS (NAME, ROAD) VALUES ('Kept', 1)")
db.execute("UPDATE TOWNS SET ROAD = 7 WHERE NAME = 'Kept'")
print("seen %d" % db.execute("SELECT ROAD FROM TOWNS WHERE NAME = 'Kept'").fetchone()[0])
db.commit()
db.close()
'''),
    "perl": ("perl", "pl", r'''
use strict; use warnings; use DBI;
my $dbh = DBI->connect("dbi:ODBC:$ENV{QRN_DSN}", '', '', {RaiseError => 1, PrintError => 0, AutoCommit => 0});
$dbh->do("INSERT INTO TOWNS (NAME, ROAD) VALUES ('Gone', 9)");
$dbh->rollback;
$dbh->do("INSERT INTO TOWNS (NAME, ROAD) VALUES ('Kept', 1)");
$dbh->do("UPDATE TOWNS SET ROAD = 7 WHERE NAME = 'Kept'");
my ($road) = $dbh->selectrow_array("SELECT ROAD FROM TOWNS WHERE NAME = 'Kept'");
print "seen ", $road + 0, "\n";
$dbh->commit;
$dbh->disconnect;
'''),
    "php_odbc": ("php", "php", r'''<?php
set_error_handler(fn($number, $message) => throw new ErrorException($message));
$db = odbc_connect(getenv('QRN_DSN'), '', '');
odbc_autocommit($db, false);
odbc_exec($db, "INSERT INTO TOWNS (NAME, ROAD) VALUES ('Gone', 9)");
odbc_rollback($db);
odbc_exec($db, "INSERT INTO TOWNS (NAME, ROAD) VALUES ('Kept', 1)");
odbc_exec($db, "UPDATE TOWNS SET ROAD = 7 WHERE NAME = 'Kept'");
$result = odbc_exec($db, "SELECT ROAD FROM TOWNS WHERE NAME = 'Kept'");
$row = odbc_fetch_array($result);
odbc_free_result($result);
echo "seen ", (int)$row['ROAD'], "\n";
odbc_commit($db);
odbc_close($db);
'''),
    "php_pdo": ("php", "php", r'''<?php
$db = new PDO('odbc:' . getenv('QRN_DSN'), '', '', [PDO::ATTR_ERRMODE => PDO::ERRMODE_EXCEPTION]);
$db->beginTransaction();
$db->exec("INSERT INTO TOWNS (NAME, ROAD) VALUES ('Gone', 9)");
$db->rollBack();
$db->beginTransaction();
$db->exec("INSERT INTO TOWNS (NAME, ROAD) VALUES ('Kept', 1)");
$db->exec("UPDATE TOWNS SET ROAD = 7 WHERE NAME = 'Kept'");
$query = $db->query("SELECT ROAD FROM TOWNS WHERE NAME = 'Kept'");
echo "seen ", (int)$query->fetchColumn(), "\n";
$query = null;
$db->commit();
$db = null;
'''),
    "node": ("node", "js", r'''
const odbc = require('odbc');
async function main() {
  const db = await odbc.connect(process.env.QRN_CONNECT);
  await db.beginTransaction();
  await db.query("INSERT INTO TOWNS (NAME, ROAD) VALUES ('Gone', 9)");
  await db.rollback();
  await db.beginTransaction();
  await db.query("INSERT INTO TOWNS (NAME, ROAD) VALUES ('Kept', 1)");
  await db.query("UPDATE TOWNS SET ROAD = 7 WHERE NAME = 'Kept'");
  const rows = await db.query("SELECT ROAD FROM TOWNS WHERE NAME = 'Kept'");
  console.log('seen ' + Number(rows[0].ROAD));
  await db.commit();
  await db.close();
}
main().catch((e) => { console.error(e); process.exit(1); });
'''),
    "r": ("Rscript", "R", r'''
library(RODBC)
db <- odbcDriverConnect(Sys.getenv("QRN_CONNECT"))
stopifnot(odbcSetAutoCommit(db, FALSE) == 0)
sqlQuery(db, "INSERT INTO TOWNS (NAME, ROAD) VALUES ('Gone', 9)", errors = TRUE)
stopifnot(odbcEndTran(db, commit = FALSE) == 0)
sqlQuery(db, "INSERT INTO TOWNS (NAME, ROAD) VALUES ('Kept', 1)", errors = TRUE)
sqlQuery(db, "UPDATE TOWNS SET ROAD = 7 WHERE NAME = 'Kept'", errors = TRUE)
seen <- sqlQuery(db, "SELECT ROAD FROM TOWNS WHERE NAME = 'Kept'", errors = TRUE)
cat("seen ", seen$ROAD[1], "\n", sep = "")
stopifnot(odbcEndTran(db, commit = TRUE) == 0)
odbcClose(db)
'''),
}


class TransactionClientTest(unittest.TestCase):
    CLIENT = None

    def setUp(self):
        self.env = ClientEnv(DRIVER, driver_name=DRIVER_NAME)
        make_maps(self.env.database, DRIVER_NAME)
        self.env.env.update({"QRN_DSN": self.env.dsn, "QRN_CONNECT": self.env.connection_string(),
                             "QRN_DIR": self.env.database})

    def tearDown(self):
        self.env.close()

    def test_rollback_leaves_nothing_and_commit_keeps_the_change(self):
        program, extension, code = SCRIPTS[self.CLIENT]
        with tempfile.TemporaryDirectory() as work:
            path = os.path.join(work, "txn." + extension)
            with open(path, "w") as f:
                f.write(code)
            args = [program, "--vanilla", path] if program == "Rscript" else [program, path]
            run = subprocess.run(args, cwd=work, env=self.env.env, capture_output=True, text=True, timeout=120)
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        self.assertIn("seen 7", run.stdout, run.stderr)
        db = pyodbc.connect(self.env.connection_string(), autocommit=True)
        rows = [(r[0].rstrip(), r[1]) for r in db.execute("SELECT NAME, ROAD FROM TOWNS").fetchall()]
        db.close()
        self.assertIn(("Kept", 7.0), rows)
        self.assertNotIn("Gone", [r[0] for r in rows])
        self.assertEqual([n for n in self.env.files() if not n.endswith((".DBF", ".QRN", ".QRX"))], [])


if __name__ == "__main__":
    DRIVER = driver_path_from_args(sys.argv)
    DRIVER_NAME = driver_name_from_args(sys.argv)
    TransactionClientTest.CLIENT = sys.argv.pop(1)
    unittest.main(verbosity=2)
