"""The data server's online backup of a SQLite configuration (--backup NAME --to FILE) taken while a
client keeps writing, and its log lines under the journal."""
import os
import re
import shutil
import signal
import sqlite3
import subprocess
import tempfile
import threading
import time
import unittest

BUILD = os.environ["SV_BUILD_DIR"]
SERVER = os.path.join(BUILD, "server", "sarvolentis-dataserver")
ADMIN = os.path.join(BUILD, "admin", "sarvolentis-admin")


class Server:
    def __init__(self, data, stderr, env=None):
        self.port_file = os.path.join(data, "port")
        self.proc = subprocess.Popen([SERVER, "--data", data, "--listen", "127.0.0.1:0", "--port-file",
                                      self.port_file], stderr=stderr, env=env)
        deadline = time.monotonic() + 20
        while not os.path.exists(self.port_file):
            if time.monotonic() > deadline or self.proc.poll() is not None:
                raise RuntimeError("the data server did not start")
            time.sleep(0.02)
        with open(self.port_file) as f:
            self.address = "127.0.0.1:" + f.read().strip()

    def sql(self, text):
        return subprocess.run([ADMIN, "sql", "--server", self.address, text], capture_output=True, text=True,
                              timeout=120)

    def stop(self):
        self.proc.send_signal(signal.SIGTERM)
        self.proc.wait(timeout=30)


class Backup(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="sv-backup-")
        self.log = open(os.path.join(self.tmp, "server.log"), "w")
        self.server = Server(self.tmp, self.log)

    def tearDown(self):
        self.server.stop()
        self.log.close()
        shutil.rmtree(self.tmp, ignore_errors=True)

    def backup(self, name, target):
        return subprocess.run([SERVER, "--data", self.tmp, "--backup", name, "--to", target], capture_output=True,
                              text=True, timeout=300)

    def test_copy_taken_while_a_client_writes_holds_every_committed_row(self):
        s = self.server
        self.assertEqual(s.sql("CREATE TABLE BK (ID INTEGER NOT NULL PRIMARY KEY, TXT VARCHAR(200))").returncode, 0)
        # Enough rows that the copy takes a while next to the writes.
        r = s.sql("INSERT INTO BK (ID, TXT) WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                  "WHERE i < 60000) SELECT -i, 'filler row ' || i || ' ' || hex(randomblob(40)) FROM n")
        self.assertEqual(r.returncode, 0, r.stderr)

        committed = []
        failures = []
        stop = threading.Event()

        def writer():
            n = 0
            while not stop.is_set():
                n += 1
                r = s.sql("INSERT INTO BK (ID, TXT) VALUES (%d, 'row %d')" % (n, n))
                if r.returncode == 0:
                    committed.append(n)
                else:
                    failures.append(r.stderr)

        t = threading.Thread(target=writer)
        t.start()
        try:
            while len(committed) < 5 and not failures:
                time.sleep(0.01)
            before = len(committed)
            target = os.path.join(self.tmp, "copy", "SARVOLENTIS.db")
            os.makedirs(os.path.dirname(target))
            b = self.backup("sarvolentis", target)
            self.assertEqual(b.returncode, 0, b.stderr)
            after_backup = len(committed)
            while len(committed) < after_backup + 3 and not failures:
                time.sleep(0.01)
        finally:
            stop.set()
            t.join()
        self.assertEqual(failures, [], "the client could not keep writing")

        db = sqlite3.connect(target)
        try:
            self.assertEqual(db.execute("PRAGMA integrity_check").fetchall(), [("ok",)])
            self.assertEqual(db.execute("SELECT COUNT(*) FROM BK WHERE ID < 0").fetchone()[0], 60000)
            ids = {row[0] for row in db.execute("SELECT ID FROM BK WHERE ID > 0")}
        finally:
            db.close()
        self.assertTrue(set(range(1, before + 1)) <= ids, "rows committed before the backup are missing")
        self.assertTrue(ids <= set(committed) | {max(committed) + 1}, "the copy holds rows nobody wrote")
        # The generators' companion file comes along and opens too.
        self.assertTrue(os.path.exists(os.path.join(self.tmp, "SARVOLENTIS.db.xds")))
        xds = sqlite3.connect(target + ".xds")
        try:
            self.assertEqual(xds.execute("PRAGMA integrity_check").fetchall(), [("ok",)])
        finally:
            xds.close()

        # A second backup never overwrites the first; unknown configurations are refused.
        again = self.backup("SARVOLENTIS", target)
        self.assertNotEqual(again.returncode, 0)
        self.assertIn("exists already", again.stderr)
        self.assertNotEqual(self.backup("OTHER", os.path.join(self.tmp, "x.db")).returncode, 0)
        self.assertFalse(os.path.exists(os.path.join(self.tmp, "x.db")))


class JournalLog(unittest.TestCase):
    def test_lines_carry_no_own_time_stamp_when_stderr_is_the_journal(self):
        for journal in (False, True):
            with self.subTest(journal=journal):
                tmp = tempfile.mkdtemp(prefix="sv-journal-")
                try:
                    path = os.path.join(tmp, "stderr")
                    with open(path, "w") as log:
                        env = dict(os.environ)
                        env.pop("JOURNAL_STREAM", None)
                        if journal:
                            st = os.fstat(log.fileno())
                            env["JOURNAL_STREAM"] = "%d:%d" % (st.st_dev, st.st_ino)
                        server = Server(tmp, log, env)
                        server.stop()
                    with open(path) as f:
                        lines = f.read().splitlines()
                    self.assertTrue(any(re.search(r"listening on 127\.0\.0\.1:\d+$", l) for l in lines), lines)
                    stamped = [l for l in lines if re.match(r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} ", l)]
                    self.assertEqual(len(stamped), 0 if journal else len(lines), lines)
                    self.assertFalse([l for l in lines if "\x1b" in l])
                finally:
                    shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    unittest.main()
