"""End to end: a portable installation of release N knows its update server from the settings the
package was made with, finds release N+1 there on the FTP peer, downloads its installer, is replaced
by N+1 once the program has ended, and is then current: N+1 checks and downloads nothing.

Both releases are made by scripts/package from the programs already built in SV_BUILD_DIR."""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

SOURCE = os.environ["SV_SOURCE_DIR"]
BUILD = os.environ["SV_BUILD_DIR"]
HERE = os.path.dirname(os.path.abspath(__file__))


def version_of(program):
    return subprocess.run([program, "--version"], check=True, capture_output=True, text=True).stdout.strip()


def package(version, out, *update):
    subprocess.run([os.path.join(SOURCE, "scripts", "package"), "--build-dir", BUILD, "--version", version,
                    "--only", "portable", "--out", out] + list(update), check=True, stdout=subprocess.DEVNULL)


def wait_until(condition, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(0.2)
    return condition()


class ReleaseUpdate(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="sv-release-")
        self.procs = []

    def tearDown(self):
        for p in self.procs:
            if p.poll() is None:
                p.send_signal(signal.SIGKILL)
                p.wait()
        if not os.environ.get("SV_KEEP"):
            shutil.rmtree(self.tmp, ignore_errors=True)

    def path(self, *parts):
        return os.path.join(self.tmp, *parts)

    def test_portable_installation_updates_itself_to_the_next_release(self):
        current = version_of(os.path.join(BUILD, "src", "app", "sarvolentis"))
        major, minor, build = current.split(".")
        following = "%s.%s.%d" % (major, minor, int(build) + 1)

        # The update server, publishing in a folder of its own.
        public = self.path("ftp", "releases")
        os.makedirs(public)
        port_file = self.path("ftp.port")
        ftp_log = self.path("ftp.log")
        ftp = subprocess.Popen(["/usr/bin/python3", os.path.join(HERE, "ftp_server.py"), "--dir", self.path("ftp"),
                                "--port-file", port_file, "--user", "upd", "--password", "secret",
                                "--log", ftp_log])
        self.procs.append(ftp)
        self.assertTrue(wait_until(lambda: os.path.exists(port_file), 20), "the FTP peer did not start")
        with open(port_file) as f:
            port = f.read().strip()
        update = ["--update-host", "127.0.0.1", "--update-port", port, "--update-account", "upd:secret",
                  "--update-folder", "releases"]

        # Release N, installed into an empty folder by its own installer.
        package(current, self.path("n"), *update)
        app = self.path("app")
        subprocess.run([self.path("n", "setup_Sarvolentis.exe"), app], check=True, timeout=120)
        self.assertEqual(version_of(os.path.join(app, "sarvolentis")), current)
        with open(os.path.join(app, "sarvolentis-update.conf")) as f:
            self.assertIn("folder=releases\n", f.read())
        with open(os.path.join(app, "keep.txt"), "w") as f:
            f.write("the user's own file")

        # Release N+1, published on the update server.
        package(following, self.path("n1"), *update)
        with open(self.path("n1", "Version_Sarvolentis.txt"), "rb") as f:
            self.assertEqual(f.read(), b"I;%s\r\n" % following.encode())
        for name in ("setup_Sarvolentis.exe", "Version_Sarvolentis.txt"):
            shutil.copy(self.path("n1", name), public)

        # Release N runs from its folder with nobody at the screen and nothing about the update server
        # in its environment: the check finds N+1, downloads it, the question's default ("Sim") ends
        # the program and the exit step starts the installer.
        env = {k: v for k, v in os.environ.items() if not k.startswith("SARVOLENTIS_")}
        home = self.path("home")
        os.makedirs(home, mode=0o700)
        env.update({"HOME": home, "XDG_CONFIG_HOME": home, "XDG_DATA_HOME": home, "XDG_RUNTIME_DIR": home,
                    "QT_QPA_PLATFORM": "offscreen", "SARVOLENTIS_UNATTENDED": "1"})
        with open(self.path("client.log"), "w") as log:
            client = subprocess.Popen([os.path.join(app, "sarvolentis")], cwd=app, env=env, stdout=log, stderr=log)
            self.procs.append(client)
            try:
                client.wait(timeout=180)
            except subprocess.TimeoutExpired:
                pass
        with open(self.path("client.log")) as f:
            client_log = f.read()
        self.assertIsNotNone(client.poll(), "the program did not end:\n" + client_log)
        self.assertIn("A atualização será instalada agora", client_log)

        # The installer waits for the program's end, then replaces its files.
        def updated():
            try:
                with open(os.path.join(app, "VERSION")) as f:
                    return f.read().strip() == following
            except OSError:
                return False
        self.assertTrue(wait_until(updated, 120), "not updated:\n" + client_log)
        self.assertTrue(wait_until(lambda: not os.path.exists(os.path.join(app, "setup_Sarvolentis.exe")), 30))
        self.assertEqual(version_of(os.path.join(app, "sarvolentis")), following)
        with open(os.path.join(app, "setup_Sarvolentis.log")) as f:
            self.assertIn("installed %s" % following, f.read())
        with open(os.path.join(app, "keep.txt")) as f:
            self.assertEqual(f.read(), "the user's own file")
        self.assertEqual([n for n in os.listdir(app) if n.startswith(".setup.")], [])

        # N+1 is current: its check reads the version file, downloads nothing and leaves the program
        # running until it is told to end.
        def sessions():
            with open(ftp_log) as f:
                return f.read().count("FTP session closed")
        before = sessions()
        with open(self.path("client2.log"), "w") as log:
            client = subprocess.Popen([os.path.join(app, "sarvolentis")], cwd=app, env=env, stdout=log, stderr=log)
            self.procs.append(client)
            self.assertTrue(wait_until(lambda: sessions() > before, 120), "no second check")
            self.assertIsNone(client.poll())
            client.send_signal(signal.SIGTERM)
            client.wait(timeout=60)
        with open(ftp_log) as f:
            ftp_text = f.read()
        self.assertEqual(ftp_text.count("releases/Version_Sarvolentis.txt completed=1"), 2, ftp_text)
        self.assertEqual(ftp_text.count("releases/setup_Sarvolentis.exe completed=1"), 1, ftp_text)
        self.assertFalse(os.path.exists(os.path.join(app, "setup_Sarvolentis.exe")))
        self.assertEqual(version_of(os.path.join(app, "sarvolentis")), following)


if __name__ == "__main__":
    unittest.main()
