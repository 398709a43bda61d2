#!/usr/bin/env python3
"""A transaction over three tables (INSERT, UPDATE and DELETE in each) killed before each file-changing
call of the transaction and its COMMIT, or of the transaction and its ROLLBACK, and starved of disk
space at each growing write: after recovery every table holds all of it or none of it (all of it
once COMMIT returned), the earlier acknowledged change stays, qrncheck finds the files in step and
nothing of the journals is left.

Usage: transaction_crash_test.py LIBQRNODBCW CRASHPOINT_LIB QRNCHECK"""
import os
import shutil
import subprocess
import sys
import tempfile

TABLES = ("TA", "TB", "TC")
BEFORE = [(1.0, "r1"), (2.0, "r2"), (3.0, "r3"), (4.0, "r4"), (50.0, "kept")]
AFTER = [(1.0, "r1"), (2.0, "upd"), (4.0, "r4"), (50.0, "kept"), (99.0, "new")]

CHILD = r'''
import ctypes, os, sys, pyodbc
crash = ctypes.CDLL(None)
op, cs, ack = sys.argv[1], sys.argv[2], sys.argv[3]
def say(line):
    # Uncounted, and outside the full disk.
    on = crash.QrnCrashCount() >= 0 and counting[0]
    crash.QrnCrashEnable(0)
    with open(ack, "a") as f:
        f.write(line + "\n"); f.flush(); os.fsync(f.fileno())
    crash.QrnCrashEnable(1 if on else 0)
counting = [False]
c = pyodbc.connect(cs, autocommit=True)
counting[0] = True
crash.QrnCrashEnable(1)
# An acknowledged change before the transaction, in autocommit mode.
try:
    c.execute("INSERT INTO TA (ID, NAME) VALUES (50, 'kept')")
    say("kept")
except pyodbc.Error as e:
    say("kept failed " + str(e.args[0]))
c.autocommit = False
try:
    for t in ("TA", "TB", "TC"):
        c.execute("INSERT INTO %s (ID, NAME) VALUES (99, 'new')" % t)
        c.execute("UPDATE %s SET NAME = 'upd' WHERE ID = 2" % t)
        c.execute("DELETE FROM %s WHERE ID = 3" % t)
    if op == "commit":
        c.commit()
        say("committed")
    else:
        c.rollback()
        say("rolled back")
except pyodbc.Error as e:
    say("error " + str(e.args[0]))
    try:
        c.rollback()
    except pyodbc.Error:
        pass
crash.QrnCrashEnable(0)
counting[0] = False
say("calls %d %d" % (crash.QrnCrashCount(), crash.QrnCrashGrowthCount()))
c.close()
'''


def connect_string(directory):
    return "DRIVER={QRNODBC Unicode};DBQ=" + directory


def make_tables(directory):
    import pyodbc
    c = pyodbc.connect(connect_string(directory), autocommit=True)
    for t in TABLES:
        c.execute("CREATE TABLE %s (ID DOUBLE, NAME CHAR(8))" % t)
        for i in range(1, 5):
            c.execute("INSERT INTO %s (ID, NAME) VALUES (%d, 'r%d')" % (t, i, i))
    c.close()


def snapshot(directory):
    out = {}
    for name in os.listdir(directory):
        with open(os.path.join(directory, name), "rb") as f:
            out[name] = f.read()
    return out


def restore(directory, snap):
    shutil.rmtree(directory)
    os.mkdir(directory)
    for name, data in snap.items():
        with open(os.path.join(directory, name), "wb") as f:
            f.write(data)


def run_child(op, directory, ack, env):
    if os.path.exists(ack):
        os.remove(ack)
    proc = subprocess.run([sys.executable, "-c", CHILD, op, connect_string(directory), ack], env=env,
                          capture_output=True, text=True, timeout=120)
    lines = open(ack).read().split("\n") if os.path.exists(ack) else []
    return proc, [l for l in lines if l]


def check(directory, qrncheck, acks, op):
    """'' or what is wrong after a run whose acknowledgements are acks."""
    import pyodbc
    c = pyodbc.connect(connect_string(directory), autocommit=True)
    # An open for update recovers; every table is then read.
    states = []
    for t in TABLES:
        c.execute("DELETE FROM %s WHERE ID = 0" % t)
        rows = sorted((r[0], r[1].rstrip()) for r in c.execute("SELECT ID, NAME FROM %s" % t).fetchall())
        base = [r for r in BEFORE if t == "TA" or r[0] != 50.0]
        done = [r for r in AFTER if t == "TA" or r[0] != 50.0]
        no_kept = [r for r in BEFORE if r[0] != 50.0]
        if rows == done:
            states.append("after")
        elif rows == base:
            states.append("before")
        elif t == "TA" and rows == no_kept and "kept" not in acks:
            states.append("before")
        else:
            c.close()
            return "%s holds %r" % (t, rows)
    c.close()
    if "kept" in acks and states[0] == "before":
        import pyodbc as p
        c = p.connect(connect_string(directory), autocommit=True)
        ids = [r[0] for r in c.execute("SELECT ID FROM TA").fetchall()]
        c.close()
        if 50.0 not in ids:
            return "the acknowledged INSERT before the transaction is lost"
    if len(set(states)) != 1:
        return "tables disagree: %r" % states
    if "committed" in acks and states[0] != "after":
        return "COMMIT returned but the tables hold the state before it"
    if op == "rollback" and states[0] == "after":
        return "a rolled-back transaction is visible"
    if any(a.startswith("error") for a in acks) and states[0] == "after":
        return "a failed transaction is visible"
    check_run = subprocess.run([qrncheck, directory], capture_output=True, text=True)
    if check_run.returncode != 0:
        return "qrncheck: " + check_run.stdout.strip()
    left = [n for n in os.listdir(directory) if not n.endswith((".DBF", ".QRN", ".QRX"))]
    if left:
        return "left in the directory: %r" % left
    return ""


def sweep(op, driver_env, preload, qrncheck, mode):
    work = tempfile.mkdtemp(prefix="qrntxn")
    directory = os.path.join(work, "db")
    os.mkdir(directory)
    ack = os.path.join(work, "ack")
    make_tables(directory)
    pristine = snapshot(directory)
    env = dict(driver_env)
    env["LD_PRELOAD"] = (env["LD_PRELOAD"] + ":" if env.get("LD_PRELOAD") else "") + preload
    proc, acks = run_child(op, directory, ack, env)
    counted = [a for a in acks if a.startswith("calls ")]
    if proc.returncode != 0 or not counted:
        return ["undisturbed run failed: %s %s" % (acks, proc.stderr[-500:])]
    calls, growths = (int(x) for x in counted[0].split()[1:])
    problem = check(directory, qrncheck, acks, op)
    failures = ["undisturbed run: " + problem] if problem else []
    total = calls if mode == "kill" else growths
    for n in range(1, total + 1):
        restore(directory, pristine)
        run_env = dict(env)
        run_env["QRN_CRASH_AT" if mode == "kill" else "QRN_FULL_AT"] = str(n)
        proc, acks = run_child(op, directory, ack, run_env)
        if mode == "kill" and proc.returncode != -9:
            failures.append("call %d: not killed (%s) %s" % (n, proc.returncode, proc.stderr[-300:]))
            continue
        if mode == "full" and proc.returncode != 0:
            failures.append("growth %d: child failed %s" % (n, proc.stderr[-300:]))
            continue
        problem = check(directory, qrncheck, acks, op)
        if problem:
            failures.append("%s %d (acks %r): %s" % ("kill before call" if mode == "kill" else "disk full at growth",
                                                     n, acks, problem))
    print("[ transaction %s ] %s: %d points, %d failing" % (mode, op, total, len(failures)))
    for f in failures[:3]:
        print("FAIL", f)
    shutil.rmtree(work)
    return failures


def main():
    driver, preload, qrncheck = sys.argv[1:4]
    config = tempfile.mkdtemp(prefix="qrntxncfg")
    with open(os.path.join(config, "odbcinst.ini"), "w") as f:
        f.write("[QRNODBC Unicode]\nDriver = %s\nThreading = 2\n" % driver)
    os.environ["ODBCSYSINI"] = config
    os.environ["ODBCINI"] = os.path.join(config, "odbc.ini")
    env = dict(os.environ)
    failures = []
    for mode in ("kill", "full"):
        for op in ("commit", "rollback"):
            failures += sweep(op, env, preload, qrncheck, mode)
    shutil.rmtree(config)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
