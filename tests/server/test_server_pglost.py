"""The data server over a PostgreSQL that is killed and started again: requests meanwhile are refused,
the server recovers by itself, and its log tells when it lost and regained the database and how many
requests it refused. Runs its own throwaway cluster (never the suite's), so it may kill it."""
import glob
import json
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

BUILD = os.environ["SV_BUILD_DIR"]
SERVER = os.path.join(BUILD, "server", "sarvolentis-dataserver")
ADMIN = os.path.join(BUILD, "admin", "sarvolentis-admin")
PGBIN = (sorted(glob.glob("/usr/lib/postgresql/*/bin"), key=lambda p: [int(x) for x in re.findall(r"\d+", p)])
         or [None])[-1]


def as_postgres(args, **kw):
    if os.geteuid() == 0:
        args = ["runuser", "-u", "postgres", "--"] + args
    return subprocess.run(args, check=True, capture_output=True, text=True, **kw)


def free_port():
    import socket
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Cluster:
    def __init__(self, root):
        self.root = root
        self.data = os.path.join(root, "data")
        self.port = free_port()
        self.proc = None
        os.makedirs(root)
        if os.geteuid() == 0:
            shutil.chown(root, "postgres")
        as_postgres([PGBIN + "/initdb", "-D", self.data, "-U", "postgres", "-A", "trust", "-E", "UTF8",
                     "--locale=C.UTF-8"])

    def start(self):
        args = [PGBIN + "/postgres", "-D", self.data, "-p", str(self.port), "-k", self.root, "-c",
                "listen_addresses=127.0.0.1", "-c", "fsync=off"]
        if os.geteuid() == 0:
            args = ["runuser", "-u", "postgres", "--"] + args
        self.log = open(os.path.join(self.root, "pg.log"), "a")
        self.proc = subprocess.Popen(args, stdout=self.log, stderr=self.log)
        for _ in range(300):
            if subprocess.run([PGBIN + "/pg_isready", "-q", "-h", "127.0.0.1", "-p", str(self.port)]).returncode == 0:
                return
            time.sleep(0.1)
        raise RuntimeError("PostgreSQL did not start")

    def pid(self):
        with open(os.path.join(self.data, "postmaster.pid")) as f:
            return int(f.readline())

    def kill(self):
        """An immediate stop, as a crash: no checkpoint, every backend gone at once."""
        pid = self.pid()
        os.kill(pid, signal.SIGQUIT)
        self.proc.wait(timeout=60)
        self.log.close()

    def stop(self):
        if self.proc and self.proc.poll() is None:
            os.kill(self.pid(), signal.SIGINT)
            self.proc.wait(timeout=60)
            self.log.close()


def have_postgres():
    import pwd
    try:
        pwd.getpwnam("postgres")
    except KeyError:
        return False
    return bool(PGBIN) and os.path.exists(PGBIN + "/initdb")


@unittest.skipUnless(have_postgres(), "no PostgreSQL installed")
class PostgresLost(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="sv-pglost-")
        os.chmod(self.tmp, 0o755)
        self.cluster = Cluster(os.path.join(self.tmp, "pg"))
        self.cluster.start()
        subprocess.run([PGBIN + "/createdb", "-h", "127.0.0.1", "-p", str(self.cluster.port), "-U", "postgres", "sv"],
                       check=True)
        config = os.path.join(self.tmp, "config.json")
        with open(config, "w") as f:
            json.dump({"configurations": [{"name": "SARVOLENTIS", "password": "", "engine": "postgres", "location":
                                           "host=127.0.0.1 port=%d user=postgres dbname=sv" % self.cluster.port}]}, f)
        self.log_path = os.path.join(self.tmp, "server.log")
        self.log = open(self.log_path, "w")
        port_file = os.path.join(self.tmp, "port")
        self.server = subprocess.Popen([SERVER, "--data", self.tmp, "--config", config, "--listen", "127.0.0.1:0",
                                        "--port-file", port_file], stderr=self.log)
        deadline = time.monotonic() + 20
        while not os.path.exists(port_file):
            self.assertLess(time.monotonic(), deadline, "the data server did not start")
            time.sleep(0.02)
        with open(port_file) as f:
            self.address = "127.0.0.1:" + f.read().strip()

    def tearDown(self):
        if self.server.poll() is None:
            self.server.send_signal(signal.SIGTERM)
            self.server.wait(timeout=30)
        self.log.close()
        self.cluster.stop()
        shutil.rmtree(self.tmp, ignore_errors=True)

    def sql(self, text):
        return subprocess.run([ADMIN, "sql", "--timeout", "20", "--server", self.address, text], capture_output=True,
                              text=True, timeout=120)

    def test_lost_and_regained_database_is_logged_with_the_refused_requests(self):
        self.assertEqual(self.sql("CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY)").returncode, 0)
        self.assertEqual(self.sql("INSERT INTO T (ID) VALUES (1)").returncode, 0)
        self.cluster.kill()
        refused = 0
        for i in range(3):
            r = self.sql("INSERT INTO T (ID) VALUES (%d)" % (10 + i))
            self.assertNotEqual(r.returncode, 0, "a write succeeded with the database down")
            refused += 1
        self.cluster.start()
        deadline = time.monotonic() + 60
        while self.sql("INSERT INTO T (ID) VALUES (2)").returncode != 0:
            self.assertLess(time.monotonic(), deadline, "the server did not recover")
            time.sleep(0.2)
        r = self.sql("SELECT COUNT(*) N FROM T")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("2", r.stdout)

        self.server.send_signal(signal.SIGTERM)
        self.server.wait(timeout=30)
        self.log.flush()
        with open(self.log_path) as f:
            log = f.read()
        self.assertRegex(log, r"configuration SARVOLENTIS: PostgreSQL lost: ")
        m = re.search(r"configuration SARVOLENTIS: PostgreSQL answers again after [0-9.]+ s; (\d+) request\(s\) "
                      r"refused meanwhile", log)
        self.assertIsNotNone(m, log)
        self.assertGreaterEqual(int(m.group(1)), refused)
        self.assertLess(log.index("PostgreSQL lost"), log.index("PostgreSQL answers again"))


if __name__ == "__main__":
    unittest.main()
