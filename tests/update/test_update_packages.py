"""The Debian packages of scripts/package: what they hold, the data server's unit, a data server
unpacked from its package that starts as the unit starts it and answers the admin tool, and a client
unpacked from its package that never updates itself, even with a newer release on its update server."""
import os
import re
import shlex
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

SOURCE = os.environ["SV_SOURCE_DIR"]
HERE = os.path.dirname(os.path.abspath(__file__))
BUILD = os.environ["SV_BUILD_DIR"]
VERSION = "7.8.9"


def run(*args, **kw):
    return subprocess.run(list(args), check=True, capture_output=True, text=True, **kw).stdout


class Packages(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="sv-packages-")
        cls.out = os.path.join(cls.tmp, "out")
        run(os.path.join(SOURCE, "scripts", "package"), "--build-dir", BUILD, "--version", VERSION, "--only", "deb",
            "--out", cls.out)
        cls.client = os.path.join(cls.out, "sarvolentis_%s_amd64.deb" % VERSION)
        cls.server = os.path.join(cls.out, "sarvolentis-dataserver_%s_amd64.deb" % VERSION)
        cls.root = os.path.join(cls.tmp, "root")
        for deb in (cls.client, cls.server):
            run("dpkg-deb", "-x", deb, cls.root)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def test_packages_hold_the_programs_the_unit_and_the_maintainer_scripts(self):
        self.assertEqual(sorted(os.listdir(self.out)), sorted(map(os.path.basename, [self.client, self.server])))
        cases = [
            (self.client, "sarvolentis",
             ["./usr/bin/sarvolentis", "./usr/bin/sarvolentis-admin", "./usr/share/applications/sarvolentis.desktop",
              "./usr/share/icons/hicolor/scalable/apps/sarvolentis.svg",
              "./usr/share/sarvolentis/installed-by-package"], []),
            (self.server, "sarvolentis-dataserver",
             ["./usr/bin/sarvolentis-dataserver", "./usr/lib/systemd/system/sarvolentis-dataserver.service",
              "./usr/share/sarvolentis/dataserver.json", "./usr/share/sarvolentis/dataserver.env"],
             ["postinst", "prerm", "postrm"]),
        ]
        for deb, name, files, scripts in cases:
            with self.subTest(name):
                info = run("dpkg-deb", "--info", deb)
                self.assertRegex(info, r"(?m)^ Package: %s$" % re.escape(name))
                self.assertRegex(info, r"(?m)^ Version: %s$" % re.escape(VERSION))
                self.assertRegex(info, r"(?m)^ Depends: .*libc6")
                for script in scripts:
                    self.assertRegex(info, r"(?m)^ +\d+ bytes, +\d+ lines +\* +%s " % script)
                listed = [line.split()[-1] for line in run("dpkg-deb", "--contents", deb).splitlines()]
                for f in files:
                    self.assertIn(f, listed)
                # Nothing of one package in the other.
                self.assertFalse([f for f in listed if f.startswith("./usr/bin/") and f != "./usr/bin/" and f not in files])
        info = run("dpkg-deb", "--info", self.server)
        self.assertRegex(info, r"(?m)^ Depends: .*adduser")
        postinst = subprocess.run(
            "dpkg-deb --ctrl-tarfile '%s' | tar -xOf - ./postinst" % self.server, shell=True, check=True,
            capture_output=True, text=True).stdout
        for needed in ("adduser --system", "/var/lib/sarvolentis", "/etc/sarvolentis/dataserver.json",
                       "enable sarvolentis-dataserver.service"):
            self.assertIn(needed, postinst)
        self.assertEqual(run(os.path.join(self.root, "usr", "bin", "sarvolentis"), "--version").strip(), VERSION)

    def unit(self):
        with open(os.path.join(self.root, "usr", "lib", "systemd", "system", "sarvolentis-dataserver.service")) as f:
            return f.read()

    def test_unit_is_hardened_and_accepted_by_systemd(self):
        unit = self.unit()
        for line in ("User=sarvolentis", "StateDirectory=sarvolentis", "NoNewPrivileges=yes", "ProtectSystem=strict",
                     "ProtectHome=yes", "PrivateTmp=yes", "CapabilityBoundingSet=", "WantedBy=multi-user.target",
                     "Environment=SARVOLENTIS_LISTEN=127.0.0.1:59504",
                     "ExecStart=/usr/bin/sarvolentis-dataserver "):
            self.assertIn("\n" + line, unit)
        if not shutil.which("systemd-analyze"):
            self.skipTest("systemd-analyze is not installed")
        # The unit as installed names /usr/bin; here it names the unpacked program instead.
        folder = os.path.join(self.tmp, "unit")
        os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, "sarvolentis-dataserver.service")
        with open(path, "w") as f:
            f.write(unit.replace("/usr/bin/", os.path.join(self.root, "usr", "bin") + "/"))
        r = subprocess.run(["systemd-analyze", "verify", path], capture_output=True, text=True)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual([l for l in r.stderr.splitlines() if "sarvolentis-dataserver.service" in l], [], r.stderr)

    def test_unpacked_server_starts_as_the_unit_starts_it_and_answers_sql(self):
        # The unit's command line, with the packaged configuration where postinst puts it and a free port.
        execstart = re.search(r"(?m)^ExecStart=(.*)$", self.unit()).group(1)
        data = os.path.join(self.tmp, "var-lib-sarvolentis")
        os.makedirs(data, exist_ok=True)
        port_file = os.path.join(self.tmp, "server.port")
        args = []
        for a in shlex.split(execstart):
            a = a.replace("/usr/bin/", os.path.join(self.root, "usr", "bin") + "/")
            a = a.replace("/var/lib/sarvolentis", data)
            a = a.replace("/etc/sarvolentis/", os.path.join(self.root, "usr", "share", "sarvolentis") + "/")
            a = a.replace("${SARVOLENTIS_LISTEN}", "127.0.0.1:0")
            args.append(a)
        self.assertIn("--listen", args)
        log = open(os.path.join(self.tmp, "server.log"), "w")
        self.addCleanup(log.close)
        server = subprocess.Popen(args + ["--port-file", port_file], stderr=log)
        try:
            deadline = time.monotonic() + 20
            while not os.path.exists(port_file) and time.monotonic() < deadline and server.poll() is None:
                time.sleep(0.05)
            self.assertTrue(os.path.exists(port_file), "the server did not start")
            with open(port_file) as f:
                port = f.read().strip()
            out = run(os.path.join(self.root, "usr", "bin", "sarvolentis-admin"), "sql", "--server",
                      "127.0.0.1:" + port, "SELECT 1", timeout=60)
            self.assertEqual(out.split(), ["1", "---", "1", "(1", "row)"])
            self.assertTrue(os.path.exists(os.path.join(data, "SARVOLENTIS.db")))
        finally:
            server.send_signal(signal.SIGTERM)
            server.wait(timeout=30)

    def test_packaged_client_never_downloads_an_update(self):
        # A newer release is published, and the environment names the server and its account.
        ftp_dir = os.path.join(self.tmp, "ftp")
        os.makedirs(os.path.join(ftp_dir, "public_html"))
        with open(os.path.join(ftp_dir, "public_html", "Version_Sarvolentis.txt"), "w") as f:
            f.write("I;99.0.0\r\n")
        with open(os.path.join(ftp_dir, "public_html", "setup_Sarvolentis.exe"), "w") as f:
            f.write("#!/bin/sh\n")
        port_file = os.path.join(self.tmp, "ftp.port")
        ftp_log = os.path.join(self.tmp, "ftp.log")
        ftp = subprocess.Popen(["/usr/bin/python3", os.path.join(HERE, "ftp_server.py"), "--dir", ftp_dir,
                                "--port-file", port_file, "--user", "upd", "--password", "secret",
                                "--log", ftp_log])
        self.addCleanup(lambda: (ftp.send_signal(signal.SIGKILL), ftp.wait()))
        deadline = time.monotonic() + 20
        while not os.path.exists(port_file) and time.monotonic() < deadline:
            time.sleep(0.05)
        with open(port_file) as f:
            port = f.read().strip()

        home = os.path.join(self.tmp, "home")
        os.makedirs(home, mode=0o700)
        env = {k: v for k, v in os.environ.items() if not k.startswith("SARVOLENTIS_")}
        env.update({"HOME": home, "XDG_CONFIG_HOME": home, "XDG_DATA_HOME": home, "XDG_RUNTIME_DIR": home,
                    "QT_QPA_PLATFORM": "offscreen", "SARVOLENTIS_UNATTENDED": "1",
                    "SARVOLENTIS_UPDATE_HOST": "127.0.0.1", "SARVOLENTIS_UPDATE_PORT": port,
                    "SARVOLENTIS_UPDATE_USER1": "upd", "SARVOLENTIS_UPDATE_PASSWORD1": "secret",
                    "SARVOLENTIS_UPDATE_USER2": "upd", "SARVOLENTIS_UPDATE_PASSWORD2": "secret"})
        client_log = os.path.join(self.tmp, "client.log")
        with open(client_log, "w") as log:
            client = subprocess.Popen([os.path.join(self.root, "usr", "bin", "sarvolentis")], cwd=home, env=env,
                                      stdout=log, stderr=log)
            try:
                # The update window is made before the main window shows; it says why it does not check.
                deadline = time.monotonic() + 120
                while time.monotonic() < deadline and client.poll() is None:
                    with open(client_log) as f:
                        if "installed by the package manager" in f.read():
                            break
                    time.sleep(0.2)
                with open(client_log) as f:
                    text = f.read()
                self.assertIn("update: installed by the package manager, no self-update", text)
                self.assertIsNone(client.poll(), text)
            finally:
                client.send_signal(signal.SIGTERM)
                client.wait(timeout=60)
        with open(ftp_log) as f:
            self.assertNotIn("session opened", f.read())
        downloads = [n for _, _, names in os.walk(self.tmp) for n in names if n.startswith("setup_Sarvolentis")]
        self.assertEqual(downloads, ["setup_Sarvolentis.exe"])  # the published one only


if __name__ == "__main__":
    unittest.main()
