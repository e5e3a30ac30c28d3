"""The Debian package as a user gets it: built from the existing build tree, checked with lintian and the
desktop validators, unpacked with dpkg-deb -x into a temporary root and started from "/" with a temporary
home under the X display (xvfb-run) against the local demo service."""

import glob
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "demo"))

import support  # noqa: E402

PACKAGE = "morvupcbox"
LIB = "usr/lib/" + PACKAGE


def wait_for(condition, timeout, step=0.25):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(step)
    return condition()


class PackageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="package-test-")
        cls.service = support.Service()
        build = os.environ.get("BUILD_DIR") or os.path.join(ROOT, "build")
        started = time.monotonic()
        out = subprocess.run(
            [os.path.join(ROOT, "scripts", "package"), "--no-build", "--output", os.path.join(cls.work, "out"),
             "--api-host", cls.service.base, "--app-name", "Package Test", "--channel", "pkgtest",
             # its own single-instance key, whatever else runs on the machine
             "--product-code", "pkgtest%d" % os.getpid()],
            env=dict(os.environ, BUILD_DIR=build), stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        if out.returncode != 0:
            cls.tearDownClass()
            raise RuntimeError("scripts/package failed:\n" + out.stderr[-4000:])
        cls.deb = out.stdout.strip().splitlines()[-1]
        print("package built in %.1f s: %s" % (time.monotonic() - started, cls.deb), file=sys.stderr)
        cls.root = os.path.join(cls.work, "root")
        subprocess.run(["dpkg-deb", "-x", cls.deb, cls.root], check=True)

    @classmethod
    def tearDownClass(cls):
        cls.service.stop()
        shutil.rmtree(cls.work, ignore_errors=True)

    def path(self, relative):
        return os.path.join(self.root, relative)

    def test_lintian_and_validators(self):
        lint = subprocess.run(["lintian", "--fail-on", "error", "--tag-display-limit", "0", self.deb],
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        print(lint.stdout, file=sys.stderr)
        self.assertEqual(lint.returncode, 0, lint.stdout)
        self.assertNotRegex(lint.stdout, r"(?m)^E: ")
        desktop = subprocess.run(["desktop-file-validate", self.path("usr/share/applications/%s.desktop" % PACKAGE)],
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        self.assertEqual(desktop.returncode, 0, desktop.stdout)
        metainfo = subprocess.run(["appstreamcli", "validate", "--no-net",
                                   self.path("usr/share/metainfo/%s.metainfo.xml" % PACKAGE)],
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        self.assertEqual(metainfo.returncode, 0, metainfo.stdout)

    def test_layout_and_dependencies(self):
        command = self.path("usr/bin/" + PACKAGE)
        self.assertTrue(os.path.islink(command))
        self.assertFalse(os.path.isabs(os.readlink(command)))
        self.assertEqual(os.path.realpath(command), os.path.realpath(self.path(LIB + "/" + PACKAGE)))
        for name in (PACKAGE, "hpatchz", PACKAGE + "_updater"):
            self.assertTrue(os.access(self.path(LIB + "/" + name), os.X_OK), name)
        for name in ("config", "channel_id.txt", "installed-layout", "Translation_zh.qm", "Translation_us.qm"):
            self.assertTrue(os.path.isfile(self.path(LIB + "/" + name)), name)
        with open(self.path(LIB + "/config"), encoding="utf-8") as f:
            config = f.read()
        self.assertIn('"apiHost": "%s"' % self.service.base, config)
        self.assertIn('"appName": "Package Test"', config)
        with open(self.path(LIB + "/channel_id.txt"), encoding="utf-8") as f:
            self.assertEqual(f.read(), "pkgtest")
        sizes = [os.path.basename(os.path.dirname(os.path.dirname(p)))
                 for p in glob.glob(self.path("usr/share/icons/hicolor/*/apps/%s.png" % PACKAGE))]
        self.assertTrue({"16x16", "32x32", "48x48", "128x128", "256x256"} <= set(sizes), sizes)
        self.assertTrue(os.path.isfile(self.path("usr/share/icons/hicolor/scalable/apps/%s.svg" % PACKAGE)))
        for doc in ("copyright", "changelog.gz"):
            self.assertTrue(os.path.isfile(self.path("usr/share/doc/%s/%s" % (PACKAGE, doc))), doc)

        fields = subprocess.run(["dpkg-deb", "-f", self.deb, "Depends", "Recommends"], check=True,
                                stdout=subprocess.PIPE, text=True).stdout
        for needed in ("p7zip-full", "xdelta3", "libqt5webenginewidgets5", "libqt5core5a", "Recommends: adb"):
            self.assertIn(needed, fields)

    def test_unpacked_program_installs_a_game_into_the_home(self):
        home = os.path.join(self.work, "home")
        data = os.path.join(home, ".local", "share")
        os.makedirs(home)
        env = {k: v for k, v in os.environ.items() if not k.startswith(("LAUNCHER_", "XDG_"))}
        env.update(HOME=home, XDG_DATA_HOME=data, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                   XDG_CACHE_HOME=os.path.join(home, ".cache"), QTWEBENGINE_DISABLE_SANDBOX="1")
        self.service.control(reset=True, autoDownload="1001")

        logs = os.path.join(data, PACKAGE, "logs")

        def log():
            text = ""
            for name in glob.glob(os.path.join(logs, "*.log")):
                with open(name, encoding="utf-8", errors="replace") as f:
                    text += f.read()
            return text

        proc = subprocess.Popen([self.path("usr/bin/" + PACKAGE)], cwd="/", env=env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, start_new_session=True)
        try:
            running = lambda: proc.poll() is None  # noqa: E731
            self.assertTrue(wait_for(lambda: "storefront revealed" in log() or not running(), 90),
                            "no storefront:\n" + log()[-3000:])
            self.assertTrue(running(), "the launcher ended:\n" + log()[-3000:])
            game = os.path.join(data, PACKAGE, "download", "games", "1001", "install", "bin", "game.exe")
            self.assertTrue(wait_for(lambda: os.path.isfile(game), 90), "no game:\n" + log()[-3000:])
            self.assertRegex(log(), r"window icon sizes \(QSize\(")
            self.assertFalse(os.path.exists(self.path(LIB + "/Data")))
            self.assertTrue(os.path.isfile(os.path.join(data, PACKAGE, "db", "download.db")))
        finally:
            if proc.poll() is None:
                os.killpg(proc.pid, signal.SIGTERM)
                try:
                    proc.wait(timeout=20)
                except subprocess.TimeoutExpired:
                    os.killpg(proc.pid, signal.SIGKILL)
                    proc.wait()
            proc.stderr.close()
            self.service.reset()


if __name__ == "__main__":
    unittest.main()
