# One short session of a real client stack against a driver library: the client runs its snippet (the one the README quotes) and its output is compared.
import os
import shutil
import subprocess
import sys
import unittest

from client_env import ClientEnv, driver_name_from_args, driver_path_from_args
from make_maps import make_maps

HERE = os.path.dirname(os.path.abspath(__file__))
SNIPPETS = os.path.join(HERE, "snippets")

# Each client: the snippet file, the program that must be on the machine, and how to run it (in a
# directory of its own).
CLIENTS = {
    "perl": ("perl_dbi.pl", "perl", lambda path: ["perl", path]),
    "php_odbc": ("php_odbc.php", "php", lambda path: ["php", path]),
    "php_pdo": ("php_pdo.php", "php", lambda path: ["php", path]),
    "node": ("node_odbc.js", "node", lambda path: ["node", path]),
    "r": ("r_rodbc.R", "Rscript", lambda path: ["Rscript", "--vanilla", path]),
    "pandas": ("pandas_read_sql.py", "/usr/bin/python3", lambda path: ["/usr/bin/python3", path]),
    "gdal": ("gdal_ogrinfo.sh", "ogrinfo", lambda path: ["sh", path]),
    "pyodbc_defaults": ("python_pyodbc.py", "/usr/bin/python3", lambda path: ["/usr/bin/python3", path]),
    "qt": ("qt_qsqldatabase.cpp", "g++", lambda path: ["./qt_qsqldatabase"]),
    "poco": ("poco_data.cpp", "g++", lambda path: ["./poco_data"]),
    "ruby": ("ruby_odbc.rb", "ruby", lambda path: ["ruby", path]),
    "ruby_bytes": ("ruby_odbc.rb", "ruby", lambda path: ["ruby", "-e", RUBY_BYTE_MODE, path]),
    "erlang": ("erlang_odbc.escript", "escript", lambda path: ["escript", path]),
}
# The Ruby snippet once more in ruby-odbc's byte mode ('odbc'): the same session with ANSI calls,
# which the manager maps to the wide ones, and text as UTF-8 bytes.
RUBY_BYTE_MODE = "eval(File.read(ARGV[0]).sub(\"require 'odbc_utf8'\", \"require 'odbc'\"), binding, ARGV[0])"
# The C++ snippets are compiled first, with the build line their header comment gives.
BUILDS = {
    "qt": lambda path: ["sh", "-c", 'g++ -std=c++17 -fPIC -o qt_qsqldatabase "$0" $(pkg-config --cflags --libs Qt5Sql)',
                        path],
    "poco": lambda path: ["g++", "-std=c++17", "-o", "poco_data", path, "-lPocoDataODBC", "-lPocoData",
                          "-lPocoFoundation"],
}
# The ANSI library is an ODBC 2 driver: where a snippet or its output differs for it, snippets/ansi/
# holds that form. These clients need the Unicode library and are run against it only.
ANSI = os.path.join(SNIPPETS, "ansi")
UNICODE_ONLY = {"pyodbc_defaults", "qt", "poco", "ruby", "ruby_bytes", "erlang"}
UNICODE_DRIVER = "QRNODBC Unicode"


def snippet_file(name, driver_name):
    """The snippet (or its .out) the driver runs: the ANSI form where there is one, else the shared one."""
    if driver_name != UNICODE_DRIVER and os.path.exists(os.path.join(ANSI, name)):
        return os.path.join(ANSI, name)
    return os.path.join(SNIPPETS, name)


class SessionTest(unittest.TestCase):
    CLIENT = None
    DRIVER_NAME = None

    def setUp(self):
        self.env = ClientEnv(DRIVER, driver_name=self.DRIVER_NAME)
        make_maps(self.env.database, self.DRIVER_NAME)

    def tearDown(self):
        self.env.close()

    def test_session(self):
        snippet, program, command = CLIENTS[self.CLIENT]
        if self.DRIVER_NAME != UNICODE_DRIVER:
            self.assertNotIn(self.CLIENT, UNICODE_ONLY)
        # A client that is missing on this machine is a failure, never a skip.
        self.assertIsNotNone(shutil.which(program), program + " is not installed")
        env = dict(self.env.env)
        env.update({"QRN_DSN": self.env.dsn, "QRN_CONNECT": self.env.connection_string(),
                    "QRN_DIR": self.env.database, "LC_ALL": "C.UTF-8"})
        path = snippet_file(snippet, self.DRIVER_NAME)
        if self.CLIENT in BUILDS:
            # The compiler runs without the sanitizer runtimes the driver's host programs preload.
            plain = {k: v for k, v in env.items() if k != "LD_PRELOAD"}
            built = subprocess.run(BUILDS[self.CLIENT](path), capture_output=True, env=plain, timeout=240,
                                   cwd=self.env.root)
            self.assertEqual(built.returncode, 0, built.stdout.decode() + built.stderr.decode())
        if self.CLIENT.startswith("ruby"):
            # Debian's ruby-odbc allocates its environment only with the manager loaded up front.
            env["LD_PRELOAD"] = ":".join(filter(None, [env.get("LD_PRELOAD"), "libodbc.so.2"]))
        done = subprocess.run(command(path), capture_output=True, env=env,
                              timeout=240, cwd=self.env.root)
        out = done.stdout.decode("utf-8", "replace")
        err = done.stderr.decode("utf-8", "replace")
        self.assertEqual(done.returncode, 0, out + err)
        self.assertNotIn("AddressSanitizer", err)
        self.assertNotIn("runtime error", err)
        with open(snippet_file(os.path.splitext(snippet)[0] + ".out", self.DRIVER_NAME), encoding="utf-8") as f:
            expected = f.read()
        self.maxDiff = None
        self.assertEqual(out, expected, err)


if __name__ == "__main__":
    DRIVER = driver_path_from_args(sys.argv)
    SessionTest.CLIENT = sys.argv.pop(1)
    SessionTest.DRIVER_NAME = driver_name_from_args(sys.argv)
    unittest.main(verbosity=2)
