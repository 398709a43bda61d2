# Clients that write through a connection while a result of the same connection is still open:
# PHP odbc, PHP PDO and SOCI. The rows not yet fetched come as they stand after the writes.
import os
import shutil
import subprocess
import sys
import unittest

from client_env import ClientEnv, driver_name_from_args, driver_path_from_args

HERE = os.path.dirname(os.path.abspath(__file__))
SHARED = os.path.join(HERE, "shared")

# The first row before the writes, the rest after them (b updated, c deleted, d appended after the
# result was opened), then the table read again.
EXPECTED = "a 1\nb 20\nafter: a 1\nafter: b 20\nafter: d 4\n"

CLIENTS = {
    "php_odbc": ("php", None, lambda: ["php", os.path.join(SHARED, "php_odbc.php")]),
    "php_pdo": ("php", None, lambda: ["php", os.path.join(SHARED, "php_pdo.php")]),
    "soci": ("g++", ["g++", "-std=c++17", "-o", "soci_odbc", os.path.join(SHARED, "soci_odbc.cpp"),
                     "-I/usr/include/soci", "-lsoci_odbc", "-lsoci_core"], lambda: ["./soci_odbc"]),
}


def normalise(text):
    """Numbers as the clients print them: 1, 1.0 and 1.0000 alike."""
    out = []
    for line in text.splitlines():
        words = line.split(" ")
        if words and words[-1].replace(".", "", 1).isdigit() and "." in words[-1]:
            words[-1] = words[-1].rstrip("0").rstrip(".")
        out.append(" ".join(words))
    return "\n".join(out) + "\n"


class SharedWritesTest(unittest.TestCase):
    CLIENT = None
    DRIVER_NAME = None

    def setUp(self):
        self.env = ClientEnv(DRIVER, driver_name=self.DRIVER_NAME)

    def tearDown(self):
        self.env.close()

    def test_writes_with_an_open_result(self):
        program, build, command = CLIENTS[self.CLIENT]
        self.assertIsNotNone(shutil.which(program), program + " is not installed")
        env = dict(self.env.env)
        env.update({"QRN_CONNECT": self.env.connection_string(), "LC_ALL": "C.UTF-8"})
        if build is not None:
            plain = {k: v for k, v in env.items() if k != "LD_PRELOAD"}
            built = subprocess.run(build, capture_output=True, env=plain, timeout=240, cwd=self.env.root)
            self.assertEqual(built.returncode, 0, built.stderr.decode(errors="replace"))
        run = subprocess.run(command(), capture_output=True, env=env, timeout=120, cwd=self.env.root)
        output = run.stdout.decode(errors="replace")
        self.assertEqual(run.returncode, 0, output + run.stderr.decode(errors="replace"))
        self.assertEqual(normalise(output), EXPECTED)


if __name__ == "__main__":
    DRIVER = driver_path_from_args(sys.argv)
    SharedWritesTest.CLIENT = sys.argv.pop(1)
    SharedWritesTest.DRIVER_NAME = driver_name_from_args(sys.argv)
    unittest.main()
