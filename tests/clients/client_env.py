# Private driver-manager configuration for the client tests: a temp dir with odbcinst.ini, odbc.ini and a database directory.
import os
import shutil
import tempfile


class ClientEnv:
    """Registers the built driver library under a name (QRNODBC, or QRNODBC Unicode for the wide
    library) in files of its own and points the manager at them.

    The machine's odbcinst.ini and odbc.ini are never read or written: ODBCSYSINI, ODBCINSTINI
    and ODBCINI name the private files, in os.environ (for pyodbc in this process) and in
    env (for child programs such as isql).
    """

    def __init__(self, driver_path, dsn="maps", driver_name="QRNODBC"):
        if not os.path.isfile(driver_path):
            raise RuntimeError("driver library not found: " + driver_path)
        self.root = tempfile.mkdtemp(prefix="qrn-clients-")
        self.database = os.path.join(self.root, "maps")
        os.mkdir(self.database)
        self.dsn = dsn
        self.driver_name = driver_name
        with open(os.path.join(self.root, "odbcinst.ini"), "w") as f:
            f.write("[ODBC]\nTrace = No\n\n"
                    "[%s]\n"
                    "Description = %s under test\n"
                    "Driver = %s\n%sThreading = 2\n"
                    % (driver_name, driver_name, driver_path,
                       # Only the ANSI library carries the data source setup (ConfigDSN).
                       "Setup = %s\n" % driver_path if driver_name == "QRNODBC" else ""))
        self.odbc_ini = os.path.join(self.root, "odbc.ini")
        with open(self.odbc_ini, "w") as f:
            f.write("[%s]\nDriver = %s\nDBQ = %s\n" % (dsn, driver_name, self.database))
        self.env = dict(os.environ)
        self.env.update({"ODBCSYSINI": self.root, "ODBCINSTINI": "odbcinst.ini",
                         "ODBCINI": self.odbc_ini})
        os.environ.update({"ODBCSYSINI": self.root, "ODBCINSTINI": "odbcinst.ini",
                           "ODBCINI": self.odbc_ini})

    def connection_string(self):
        driver = self.driver_name if " " not in self.driver_name else "{%s}" % self.driver_name
        return "DRIVER=%s;DBQ=%s" % (driver, self.database)

    def files(self):
        return sorted(os.listdir(self.database))

    def close(self):
        shutil.rmtree(self.root, ignore_errors=True)


def driver_path_from_args(argv):
    """The driver library: first argument, else $QRN_BUILD_DIR/qrnodbc/driver/libqrnodbc.so."""
    if len(argv) > 1:
        return argv.pop(1)
    build = os.environ.get("QRN_BUILD_DIR", "")
    return os.path.join(build, "qrnodbc", "driver", "libqrnodbc.so")


def driver_name_from_args(argv):
    """The name to register the library under: the next argument, else QRNODBC."""
    if len(argv) > 1 and not argv[1].startswith("-"):
        return argv.pop(1)
    return "QRNODBC"
