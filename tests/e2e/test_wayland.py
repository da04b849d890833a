"""The demo in a real Wayland session: GLFW's Wayland back end, its context from EGL, the
window shown by a Wayland compositor.

The compositor is Weston, run with its X11 back end as a window on an Xvfb of the test's own,
so that keys typed there with xdotool reach the demo through Weston's seat. The demo runs
with DISPLAY unset and WAYLAND_DISPLAY naming Weston's socket, on the system's own GLFW where
that has the Wayland back end (GLFW 3.4, as Debian 13 builds it, has both). Debian 12's GLFW
3.3 is built for X11 only; there the demo runs on Debian's GLFW for Wayland
(libglfw3-wayland: the same library and soname, built for Wayland) first on its library
path. That package conflicts with the X11 one, so it is never installed: it is downloaded
once with apt-get download, unpacked with dpkg -x and kept under build/.

There, GLEW (built for GLX) reports GLEW_ERROR_NO_GLX_DISPLAY although it loaded every entry
point, and the demo must carry on regardless."""

import glob
import os
import shutil
import subprocess
import tempfile
import time
import unittest

from kelvora_harness import (HELP_TEXT, KELVORA_BIN, SUN, WINDOW_TITLE, Demo, FrameCounter,
                             XServer, assert_same_picture, gl_report, next_screenshot, parse_ppm,
                             terminate, tool)

# How many of Weston's repaints, after a key was typed, make sure that the picture shows its
# effect. Weston may repaint once before it reads the key from X and once more before it
# passes it on; the demo's frame then under way may predate the key; the next one shows it.
REPAINTS_FOR_A_KEY = 4

CACHE_DIR = os.environ.get("KELVORA_WAYLAND_GLFW", "")
SOCKET = "kelvora-test"


def wayland_glfw_dir():
    """The folder holding the Wayland build of libglfw.so.3, fetched on first use."""
    def found():
        libs = glob.glob(os.path.join(CACHE_DIR, "root", "usr", "lib", "*", "libglfw.so.3"))
        return os.path.dirname(libs[0]) if libs else None

    if found():
        return found()
    if not CACHE_DIR:
        raise AssertionError("KELVORA_WAYLAND_GLFW names no folder for GLFW's Wayland build")
    os.makedirs(CACHE_DIR, exist_ok=True)
    work = tempfile.mkdtemp(dir=CACHE_DIR)
    try:
        download = subprocess.run(
            ["apt-get", "download", "-q", "-o", "APT::Sandbox::User=root", "libglfw3-wayland"],
            cwd=work, capture_output=True, text=True, timeout=120, stdin=subprocess.DEVNULL)
        if download.returncode != 0:
            raise AssertionError("could not download libglfw3-wayland (are the package lists "
                                 f"up to date? apt-get update):\n{download.stderr}")
        debs = glob.glob(os.path.join(work, "libglfw3-wayland_*.deb"))
        subprocess.run(["dpkg-deb", "-x", debs[0], os.path.join(work, "root")], check=True)
        shutil.rmtree(os.path.join(CACHE_DIR, "root"), ignore_errors=True)
        os.rename(os.path.join(work, "root"), os.path.join(CACHE_DIR, "root"))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if not found():
        raise AssertionError("libglfw3-wayland holds no libglfw.so.3 (on Debian 13 it is an "
                             "empty transitional package, and libglfw3 itself has Wayland)")
    return found()


def linked_library(program, soname):
    """The file the dynamic linker loads for soname into program, with links resolved."""
    out = subprocess.run(["ldd", program], capture_output=True, text=True, check=True).stdout
    for line in out.splitlines():
        parts = line.split()
        if parts and parts[0] == soname and len(parts) > 2:
            return os.path.realpath(parts[2])
    raise AssertionError(f"{program} does not link {soname}")


class Weston:
    """A Weston compositor in a window of an X server, with a private runtime folder."""

    def __init__(self):
        if shutil.which("weston") is None:
            raise AssertionError("Weston is not installed (script/bootstrap --test installs it)")
        self.x = XServer(1280, 1024)
        self.runtime = tempfile.mkdtemp(prefix="kelvora-xdg-")  # 0700, as Wayland requires
        config = os.path.join(self.runtime, "weston.ini")
        with open(config, "w") as f:
            # A black desktop without a panel, so that only the demo's window has colour.
            # Wayland clients repeat held keys themselves, from a timer; a client starved of
            # CPU can see that timer fire before it reads a key's release, and would take one
            # typed R for two. The test types keys, it does not hold them: no repeat.
            f.write("[core]\nidle-time=0\n[shell]\nbackground-color=0xff000000\n"
                    "panel-position=none\nlocking=false\n"
                    "[keyboard]\nrepeat-delay=60000\nrepeat-rate=1\n")
        self.log = open(os.path.join(self.runtime, "weston.log"), "w")
        # --debug gives the screenshooter and the scene-graph report; pixman is the CPU
        # renderer, which keeps each window's alpha in the screenshots.
        self.proc = subprocess.Popen(
            ["weston", "--backend=x11-backend.so", "--use-pixman", "--width=1024",
             "--height=768", f"--socket={SOCKET}", "--debug", f"--config={config}"],
            env=self.x.env(XDG_RUNTIME_DIR=self.runtime), stdin=subprocess.DEVNULL,
            stdout=self.log, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + 30
        while "Output 0" not in self.scene_graph() or not self.x_window():
            if self.proc.poll() is not None or time.monotonic() > deadline:
                raise AssertionError("Weston did not start: " + self.log_text())
            time.sleep(0.2)
        # Weston's window gets the X keyboard focus once, before any client, and keeps it.
        # Each change of X focus makes Weston take the keyboard from its client and give it
        # back; on a busy machine it can miss giving it back (the protocol log then shows a
        # wl_keyboard.leave and no enter), and every key typed after that reaches no one.
        self.x.run("xdotool", "windowfocus", "--sync", self.x_window())

    def env(self, **extra):
        """The environment of a Wayland client: no X display at all. (The harness's Demo
        starts its process in its server's env(), so a Demo on a Weston is a Wayland
        client.)

        Mesa is asked for its software driver outright, the one the X server's GLX gives
        the same program. Left to choose, Mesa's EGL first looks for a GPU: where there is
        none, Mesa 26 says so on standard error (a render node it cannot open, Zink finding
        no Vulkan device) before it falls back, and where there is one, the picture and the
        report would come from another driver than under X."""
        env = self.x.env(XDG_RUNTIME_DIR=self.runtime, WAYLAND_DISPLAY=SOCKET,
                         XDG_SESSION_TYPE="wayland", LIBGL_ALWAYS_SOFTWARE="1", **extra)
        del env["DISPLAY"]
        return env

    def scene_graph(self):
        if not os.path.exists(os.path.join(self.runtime, SOCKET)):
            return ""
        return subprocess.run(["weston-debug", "scene-graph"], env=self.env(),
                              capture_output=True, text=True, timeout=20,
                              stdin=subprocess.DEVNULL).stdout

    def x_window(self):
        """Weston's own window on the X server, where the keys are typed."""
        found = self.x.run("xdotool", "search", "--class", "Weston Compositor", check=False)
        ids = found.stdout.split()
        return ids[0].decode() if ids else None

    def key(self, *keys):
        """Types keys into Weston's window, which has the X focus; Weston passes them to the
        window it has activated."""
        self.x.run("xdotool", "key", "--delay", "30", *keys)

    def screenshot(self):
        """The compositor's output, flattened onto black: the demo clears to alpha 0."""
        folder = tempfile.mkdtemp(dir=self.runtime)
        subprocess.run(["weston-screenshooter"], cwd=folder, env=self.env(), check=True,
                       timeout=20, stdin=subprocess.DEVNULL, capture_output=True)
        png = glob.glob(os.path.join(folder, "*.png"))[0]
        ppm = subprocess.run(["convert", png, "-background", "black", "-flatten", "-depth",
                              "8", "ppm:-"], check=True, capture_output=True, timeout=20)
        shutil.rmtree(folder)
        return parse_ppm(ppm.stdout)

    def log_text(self):
        self.log.flush()
        with open(self.log.name) as f:
            return f.read()

    def stop(self):
        terminate(self.proc)
        self.log.close()
        self.x.stop()
        shutil.rmtree(self.runtime, ignore_errors=True)


class WaylandTest(unittest.TestCase):
    def setUp(self):
        self.weston = Weston()
        self.addCleanup(self.weston.stop)
        library_path = os.environ.get("LD_LIBRARY_PATH", "")
        self.library_path = library_path
        self.glfw_library = linked_library(KELVORA_BIN, "libglfw.so.3")
        self.status = self.glew_status()
        if " Wayland " not in (self.status or "\n").splitlines()[0]:
            # The system's GLFW has no Wayland back end: Debian's GLFW for Wayland in its
            # place, for the demo and the helper.
            glfw_dir = wayland_glfw_dir()
            self.library_path = glfw_dir + (os.pathsep + library_path if library_path else "")
            self.glfw_library = os.path.realpath(os.path.join(glfw_dir, "libglfw.so.3"))
            self.status = self.glew_status()

    def glew_status(self):
        """What a context made the demo's way on this Wayland session says, or None if
        GLFW could not make one."""
        run = subprocess.run([tool("glew_status")],
                             env=self.weston.env(LD_LIBRARY_PATH=self.library_path),
                             capture_output=True, text=True, timeout=30,
                             stdin=subprocess.DEVNULL)
        return run.stdout if run.returncode == 0 else None

    def test_demo_runs_natively_on_wayland(self):
        status = self.status
        self.assertIsNotNone(status, "GLFW made no context on Wayland")
        self.assertIn(" Wayland ", status.splitlines()[0], "GLFW's Wayland back end")
        self.assertIn("glewInit: 4 GLEW_ERROR_NO_GLX_DISPLAY", status)

        demo = Demo(self.weston, wait_for_window=False, LD_LIBRARY_PATH=self.library_path)
        self.addCleanup(demo.close)

        # The window is one of Weston's Wayland surfaces, and nothing on the X server.
        deadline = time.monotonic() + 30
        while f"top-level window '{WINDOW_TITLE}'" not in self.weston.scene_graph():
            if not demo.alive() or time.monotonic() > deadline:
                raise AssertionError(f"no Wayland window (status {demo.proc.poll()}): "
                                     f"{demo.stdout()}")
            time.sleep(0.2)
        self.assertEqual(self.weston.x.run("xdotool", "search", "--name", "^Kelvora",
                                           check=False).stdout, b"")
        with open(f"/proc/{demo.proc.pid}/maps") as f:
            self.assertIn(self.glfw_library, f.read(), "the demo must run on that GLFW")

        # Weston gives a window the keyboard when it maps it, at its first frame: keys typed
        # before that reach no one. The suns, always in view at the centre, show that frame.
        deadline = time.monotonic() + 30
        while not self.weston.screenshot().points_of(SUN):
            if not demo.alive() or time.monotonic() > deadline:
                raise AssertionError(f"the scene never appeared: {demo.stdout()!r}")
            time.sleep(0.1)
        # Weston repaints its window on the X server for every frame the demo gives it.
        repaints = FrameCounter(self.weston.x, self.weston.x_window())
        self.addCleanup(repaints.close)

        def next_picture(shot, failure="the picture did not change"):
            return next_screenshot(self.weston.screenshot, shot, timeout=30,
                                   running=demo.alive, failure=failure)

        self.weston.key("r")
        repaints.wait(REPAINTS_FOR_A_KEY, running=demo.alive)
        frozen = self.weston.screenshot()
        # Paused at an arbitrary moment, a moon may stand behind the planet; step a day at a
        # time until every body shows.
        for _ in range(40):
            if not frozen.missing_bodies():
                break
            self.weston.key("s")
            frozen = next_picture(frozen, "S must step")
        self.assertEqual(frozen.missing_bodies(), [])
        repaints.wait(REPAINTS_FOR_A_KEY, running=demo.alive)
        assert_same_picture(frozen, self.weston.screenshot(), "R must freeze the picture")
        self.weston.key("r")
        next_picture(frozen, "R again must resume it")

        self.weston.key("Escape")
        self.assertEqual(demo.wait(), 0)
        # The same report and help as under X, on the same driver.
        self.assertEqual(demo.stdout(), gl_report(self.weston.x) + HELP_TEXT)
        self.assertEqual(demo.stderr(), "")


if __name__ == "__main__":
    unittest.main()
