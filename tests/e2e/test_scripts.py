"""The project's scripts as a user meets them, on the machines users have: a checkout whose
path has a space and an accent, a CDPATH, a translated locale, umask 077, a TMPDIR with
letters beyond ASCII, a port already taken, a normal user without sudo, a read-only
checkout, and two runs at once. Each either works or stops at once, with one line that
names the cause and the way out, having done no work first.

Run in a fresh clone of this repository (its committed state), made for the tests in a
folder named "My Projects/kelvöra"; the package cases use this checkout's own Release build.
"""

import os
import pwd
import re
import shutil
import signal
import socket
import subprocess
import tempfile
import time
import unittest
import urllib.error
import urllib.request

from kelvora_harness import Demo, XServer

SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
SCRIPTS = ["bench", "bootstrap", "check-reproducible", "debian-root", "package", "repeat", "run",
           "screenshot", "test", "windows-deps"]
# How long a script may take to say no: it must not build, but it may start a bootstrap's
# quick look (a second or two) on a loaded machine.
ANSWER_TIMEOUT = 120
BUILD_TIMEOUT = 1200


def clone(path):
    """A clone of this repository that another user can read, whatever the umask the suite
    was started with (the folders above it are the caller's to open)."""
    subprocess.run(["git", "clone", "--quiet", SOURCE, path], check=True,
                   preexec_fn=lambda: os.umask(0o022))


def run(command, cwd, env=None, timeout=ANSWER_TIMEOUT, user=None, umask=None):
    """Runs a command as a user would from a shell, and returns its exit status and the
    lines it printed (standard output and error together)."""
    full_env = dict(os.environ)
    full_env.update(env or {})
    if user is not None:
        command = ["runuser", "-u", user, "--", "env", f"HOME={pwd.getpwnam(user).pw_dir}",
                   *command]
    proc = subprocess.run(command, cwd=cwd, env=full_env, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=timeout,
                          preexec_fn=(lambda: os.umask(umask)) if umask is not None else None)
    return proc.returncode, proc.stdout.decode(errors="replace")


class FreshClone(unittest.TestCase):
    """A clone of this repository under a path with a space and an accent."""

    @classmethod
    def setUpClass(cls):
        cls.top = tempfile.mkdtemp(prefix="kelvora-scripts-")
        os.chmod(cls.top, 0o755)
        cls.clone = os.path.join(cls.top, "My Projects", "kelvöra")
        os.makedirs(os.path.dirname(cls.clone))
        os.chmod(os.path.dirname(cls.clone), 0o755)
        clone(cls.clone)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.top, ignore_errors=True)

    def assert_no_work_done(self, what):
        self.assertFalse(os.path.exists(os.path.join(self.clone, "build")),
                         f"{what} made a build folder before it stopped")


class QuickAnswersTest(FreshClone):
    def test_each_script_answers_at_once(self):
        taken = socket.socket()
        taken.bind(("127.0.0.1", 0))
        taken.listen()
        self.addCleanup(taken.close)
        port = taken.getsockname()[1]
        cases = [
            *[(f"script/{name} --help", [f"script/{name}", "--help"], {}, 0,
               r"\A\S.*\n") for name in SCRIPTS],
            *[(f"script/{name} --bogus", [f"script/{name}", "--bogus"], {}, 2,
               r"\Ascript/" + name + r": (unknown option --bogus|usage)|\Ausage: ")
              for name in ["bench", "check-reproducible", "package", "repeat", "run", "test",
                           "windows-deps"]],
            ("--port without --web", ["script/run", "--port", "8123"], {}, 2,
             r"\Ascript/run: --port is for the browser version: script/run --web --port 8123\n\Z"),
            ("a port in use", ["script/run", "--web", "--port", str(port)], {}, 1,
             rf"\Ascript/run: port {port} on 127\.0\.0\.1 is in use; choose another with --port N\n\Z"),
            ("a bench option out of range", ["script/bench", "--pairs", "0"], {}, 2,
             r"\Ascript/bench: --pairs needs a whole number above 0\n\Z"),
        ]
        for name, command, env, status, says in cases:
            with self.subTest(name):
                code, out = run(command, self.clone, env)
                self.assertEqual(code, status, out)
                self.assertRegex(out, says)
                self.assert_no_work_done(name)
        # The help says what the scripts' reference says each script takes.
        with open(os.path.join(SOURCE, "docs", "reference", "scripts.md"),
                  encoding="utf-8") as reference:
            reference_text = reference.read()
        for usage in ["script/run --web", "script/test --no-debian13", "script/package --web",
                      "script/bench --pairs"]:
            script = usage.split()[0]
            code, out = run([script, "--help"], self.clone)
            self.assertIn(usage.split()[1], out, f"{script} --help")
            self.assertIn(usage.split()[1], reference_text, f"the scripts' reference on {script}")


class CdpathTest(FreshClone):
    def test_a_cdpath_sends_no_script_elsewhere(self):
        """The scripts find their own tree, not a folder of the same name on CDPATH: the
        first thing script/run runs (script/bootstrap) is this clone's."""
        decoy = tempfile.mkdtemp(prefix="kelvora-cdpath-")
        self.addCleanup(shutil.rmtree, decoy, True)
        os.makedirs(os.path.join(decoy, "script"))
        fake = tempfile.mkdtemp(prefix="kelvora-fake-cmake-")
        self.addCleanup(shutil.rmtree, fake, True)
        # A cmake that says where it was run, in place of the build.
        with open(os.path.join(fake, "cmake"), "w", encoding="utf-8") as f:
            f.write('#!/bin/sh\necho "cmake in $PWD" >&2\nexit 4\n')
        os.chmod(os.path.join(fake, "cmake"), 0o755)
        code, out = run(["script/run"], self.clone,
                        {"CDPATH": decoy, "PATH": fake + os.pathsep + os.environ["PATH"]})
        self.assertEqual(code, 4, out)
        self.assertIn(f"cmake in {self.clone}\n", out)

    def test_apt_read_in_any_language(self):
        """A package apt has but the machine lacks, asked about in German."""
        probe = subprocess.run(["apt-cache", "policy", "hello"], capture_output=True,
                               env={**os.environ, "LC_ALL": "C.UTF-8", "LANGUAGE": "de"})
        if b"Installationskandidat:" not in probe.stdout:
            self.skipTest("apt here has no German, or no package 'hello' to ask about")
        code, out = run(["script/bootstrap", "--can-install", "hello"], self.clone,
                        {"LC_ALL": "C.UTF-8", "LANGUAGE": "de"})
        self.assertEqual(code, 0, out)


@unittest.skipIf(shutil.which("dpkg-deb") is None, "the package is made on Debian")
class PackageTest(unittest.TestCase):
    def test_the_package_under_umask_077_and_an_unusual_tmpdir(self):
        """The .deb's folders get Debian's modes whatever the umask, and its checks pass with
        a TMPDIR whose name has a space and a letter beyond ASCII."""
        tmpdir = tempfile.mkdtemp(prefix="kelvora tmp ä-")
        self.addCleanup(shutil.rmtree, tmpdir, True)
        code, out = run(["script/package", "--check"], SOURCE, {"TMPDIR": tmpdir},
                        timeout=BUILD_TIMEOUT, umask=0o077)
        self.assertEqual(code, 0, out)
        deb = re.search(r"^package: (\S+\.deb)$", out, re.M).group(1)
        listing = subprocess.run(["dpkg-deb", "-c", os.path.join(SOURCE, deb)], check=True,
                                 capture_output=True, text=True).stdout
        folders = [line.split()[0] for line in listing.splitlines() if line.startswith("d")]
        self.assertTrue(folders)
        self.assertEqual(set(folders), {"drwxr-xr-x"}, listing)


@unittest.skipIf(os.geteuid() != 0, "making a user for the test needs root")
class NormalUserTest(FreshClone):
    """A user of the machine's own, made for the test and removed after it, with no sudo
    rights."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.user = f"kelvora-t{os.getpid()}"
        subprocess.run(["useradd", "--create-home", "--shell", "/bin/sh", cls.user], check=True)

    @classmethod
    def tearDownClass(cls):
        subprocess.run(["pkill", "-KILL", "-u", cls.user], check=False)
        subprocess.run(["userdel", "--remove", cls.user], check=False,
                       stderr=subprocess.DEVNULL)
        super().tearDownClass()

    def test_script_test_says_at_once_what_needs_root(self):
        code, out = run(["script/test"], self.clone, user=self.user)
        self.assertEqual(code, 1, out)
        self.assertRegex(out, r"script/test: .*Debian 13 stage.*--no-debian13\n\Z")
        self.assert_no_work_done("script/test")

    def test_a_read_only_checkout_builds_and_runs(self):
        tree = os.path.join(self.top, "read-only", "kelvöra")
        os.makedirs(os.path.dirname(tree))
        os.chmod(os.path.dirname(tree), 0o755)
        clone(tree)
        for folder, dirs, files in os.walk(tree):
            for name in dirs + files:
                path = os.path.join(folder, name)
                if not os.path.islink(path):
                    os.chmod(path, os.stat(path).st_mode & ~0o222)
        os.chmod(tree, os.stat(tree).st_mode & ~0o222)
        home = pwd.getpwnam(self.user).pw_dir
        runtime = tempfile.mkdtemp(prefix="kelvora-user-xdg-")
        shutil.chown(runtime, self.user)
        self.addCleanup(shutil.rmtree, runtime, True)
        x = XServer()
        self.addCleanup(x.stop)
        demo = Demo(x, wait_for_window=False, command=[
            "runuser", "-u", self.user, "--", "env", f"HOME={home}", f"XDG_RUNTIME_DIR={runtime}",
            "sh", "-c", 'cd "$0" && exec script/run', tree])
        self.addCleanup(demo.close)
        demo.window = demo.find_window(timeout=BUILD_TIMEOUT)
        demo.wait_for_picture()
        self.assertEqual(demo.quit(), 0, demo.stdout())
        self.assertIn("this checkout is read-only, so it builds in " + home, demo.stdout())
        self.assertFalse(os.path.exists(os.path.join(tree, "build")))


class WebServerTest(FreshClone):
    def test_the_server_serves_the_site_and_nothing_else(self):
        """script/run --web answers with the page's files, and with nothing of the build
        folder around them (its cache of this machine's paths, its logs, its package)."""
        free = socket.socket()
        free.bind(("127.0.0.1", 0))
        port = free.getsockname()[1]
        free.close()
        server = subprocess.Popen(["script/run", "--web", "--port", str(port)], cwd=self.clone,
                                  stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                  stderr=subprocess.STDOUT, start_new_session=True)
        def stop():
            if server.poll() is None:
                os.killpg(server.pid, signal.SIGTERM)
            server.wait()
        self.addCleanup(stop)
        said = []
        for line in server.stdout:
            said.append(line.decode(errors="replace"))
            if said[-1].startswith("Kelvora in the browser: "):
                break
        else:
            self.fail(f"script/run --web ended before it served: {''.join(said)}")
        # The server listens a moment after the line that announces it: its first answer is
        # awaited.
        deadline = time.monotonic() + ANSWER_TIMEOUT
        while True:
            try:
                urllib.request.urlopen(f"http://127.0.0.1:{port}/", timeout=30).close()
                break
            except urllib.error.URLError:
                if server.poll() is not None or time.monotonic() > deadline:
                    self.fail(f"the server never answered: {''.join(said)}")
                time.sleep(0.05)
        cases = [("/", 200), ("/index.html", 200), ("/page.js", 200), ("/kelvora.wasm", 200),
                 ("/README.md", 200), ("/CMakeCache.txt", 404), ("/CMakeFiles/", 404),
                 ("/build.ninja", 404), ("/compile_commands.json", 404), ("/.ninja_log", 404),
                 ("/.run-lock", 404), ("/bench/", 404), ("/kelvora-1.0.0-web.zip", 404),
                 ("/site/", 404)]
        for path, status in cases:
            with self.subTest(path):
                try:
                    with urllib.request.urlopen(f"http://127.0.0.1:{port}{path}",
                                                timeout=30) as answer:
                        code = answer.status
                except urllib.error.HTTPError as error:
                    code = error.code
                self.assertEqual(code, status)


class TwoRunsTest(FreshClone):
    def test_two_runs_at_once_in_one_tree(self):
        """Both build (one after the other) and both demos run and end with Escape."""
        demos = []
        for _ in range(2):
            x = XServer()
            self.addCleanup(x.stop)
            demo = Demo(x, wait_for_window=False, command=[
                "sh", "-c", 'cd "$0" && exec script/run', self.clone])
            self.addCleanup(demo.close)
            demos.append(demo)
        for demo in demos:
            demo.window = demo.find_window(timeout=BUILD_TIMEOUT)
            demo.wait_for_picture()
        for demo in demos:
            self.assertEqual(demo.quit(), 0, demo.stdout() + demo.stderr())
            self.assertNotRegex(demo.stdout() + demo.stderr(), r"Text file busy|FAILED|error:")


if __name__ == "__main__":
    unittest.main()
