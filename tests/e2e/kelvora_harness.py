"""Drives the real kelvora program the way a user meets it.

Every test gets an X server of its own (Xvfb, so tests can run in parallel without fighting
over the keyboard focus), starts the demo as a process, sends keys with xdotool, inspects the
window with xwininfo, takes screenshots with ImageMagick's import, and reads the console from
files (a pipe could fill up and stall the demo while a test is not reading it).
"""

import os
import re
import select
import shutil
import subprocess
import tempfile
import time
import unittest

KELVORA_BIN = os.environ.get("KELVORA_BIN", "kelvora")
TOOLS_DIR = os.environ.get("KELVORA_TOOLS", "")
WINDOW_TITLE = "Kelvora (Project #2 Demo)"

# Colours of the bodies as they reach an 8-bit framebuffer, for exact matching (one step of
# slack for rounding). Multisampled edges blend with black, so only the line centres match.
SUN = (255, 255, 0)
PLANET = (51, 102, 255)
GREY_MOON = (230, 230, 230)
MARKER = (255, 0, 0)
GREEN_MOON = (0, 204, 26)
OUTER_PLANET = (252, 77, 252)
BODY_COLOURS = {
    "suns": SUN,
    "planet": PLANET,
    "grey moon": GREY_MOON,
    "marker": MARKER,
    "green moon": GREEN_MOON,
    "outer planet": OUTER_PLANET,
}

HELP_TEXT = (
    "------------------------------\n"
    "Press 'r' or 'R' (Run) to toggle(off and on) running the animation.\n"
    "Press 's' or 'S' to single-step animation.\n"
    "Press 't' or 'T' (Time) to toggle animation between fixed time step, and real elapsed time.\n"
    "Press up and down arrow keys to increase and decrease animation rate.\n"
    "       - animation step size is doubled or halved with each press.\n"
    "Press 'c' or 'C' (Cull) to toggle whether back faces are culled.\n"
    "Press ESCAPE to exit.\n"
)


def terminate(proc, grace=10):
    """Asks a process to end, and makes it if it has not within the grace period."""
    if proc.poll() is None:
        proc.terminate()
        try:
            proc.wait(grace)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


def tool(name):
    """A test helper built with the project."""
    return os.path.join(TOOLS_DIR, name)


# Set for a run against a core-profile build of the program (the context macOS gives it).
CORE_PROFILE = os.environ.get("KELVORA_TEST_CORE_PROFILE") == "1"
# What the report must say in this run, as substrings separated by "|": the driver or the
# kind of context the run is there to check.
EXPECTED_REPORT = [part for part in os.environ.get("KELVORA_EXPECT_REPORT", "").split("|") if part]


def gl_report(xserver, **env):
    """What the demo's start-up report must say on this X server and driver: the same
    questions asked of the driver by a helper that makes its context the same way."""
    helper = [tool("print_gl_strings")] + (["--core-profile"] if CORE_PROFILE else [])
    out = subprocess.run(helper, env=xserver.env(**env), check=True,
                         capture_output=True, timeout=30, stdin=subprocess.DEVNULL)
    return out.stdout.decode()


class XServer:
    """An Xvfb server on a display number of its own, wide enough for the widest window the
    tests make (screenshots are clipped to the screen)."""

    def __init__(self, width=5200, height=1200):
        if shutil.which("Xvfb") is None:
            raise unittest.SkipTest("Xvfb is not installed (script/bootstrap --test installs it)")
        read_end, write_end = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{width}x{height}x24",
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + 20
        while not number.endswith(b"\n"):
            ready, _, _ = select.select([read_end], [], [], max(0.0, deadline - time.monotonic()))
            chunk = os.read(read_end, 16) if ready else b""
            if not chunk:
                os.close(read_end)
                self.proc.kill()
                raise RuntimeError("Xvfb did not start")
            number += chunk
        os.close(read_end)
        self.display = ":" + number.decode().strip()
        # A desktop session's private runtime folder. Without one (CI, containers, su), the
        # Wayland library that GLFW 3.4 tries before X11 complains on standard error at
        # every start.
        self.runtime = tempfile.mkdtemp(prefix="kelvora-xdg-")

    def env(self, **extra):
        env = dict(os.environ)
        env["DISPLAY"] = self.display
        env["XDG_RUNTIME_DIR"] = self.runtime
        # The demo must meet an X server here, whatever session the caller has.
        env.pop("WAYLAND_DISPLAY", None)
        env.pop("XDG_SESSION_TYPE", None)
        env.update(extra)
        return env

    def run(self, *args, check=True, timeout=30):
        return subprocess.run(list(args), env=self.env(), check=check, timeout=timeout,
                              stdin=subprocess.DEVNULL, capture_output=True)

    def stop(self):
        terminate(self.proc)
        shutil.rmtree(self.runtime, ignore_errors=True)


class Image:
    """An RGB screenshot, rows from the top."""

    def __init__(self, width, height, data):
        self.width, self.height, self.data = width, height, data

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.data[i:i + 3])

    def points_of(self, colour):
        """Every (x, y) whose colour matches, within one step per channel."""
        r, g, b = colour
        points = []
        data, width = self.data, self.width
        for i in range(0, len(data), 3):
            if abs(data[i] - r) <= 1 and abs(data[i + 1] - g) <= 1 and abs(data[i + 2] - b) <= 1:
                j = i // 3
                points.append((j % width, j // width))
        return points

    def centroid_of(self, colour):
        points = self.points_of(colour)
        if not points:
            return None
        return (sum(p[0] for p in points) / len(points), sum(p[1] for p in points) / len(points))

    def lit_pixels(self):
        data = self.data
        return sum(1 for i in range(0, len(data), 3) if data[i] or data[i + 1] or data[i + 2])

    def has_shade_of(self, colour):
        """Whether any pixel is the colour at some brightness: a multisampled line that
        covers only part of a pixel is the colour blended with the black behind it."""
        peak = max(colour)
        data = self.data
        for i in range(0, len(data), 3):
            brightest = max(data[i], data[i + 1], data[i + 2])
            if brightest < peak // 4:
                continue
            alpha = brightest / peak
            if all(abs(data[i + c] - alpha * colour[c]) <= 6 for c in range(3)):
                return True
        return False

    def missing_bodies(self, with_moons=True):
        """The bodies whose colour appears nowhere. The smallest, the marker, may be a pixel
        or two whose colour multisampling has blended; and it sits on the side of the grey
        moon away from the planet, so for part of each orbit it is out of sight. The moons,
        small too, can pass behind the planet; at an arbitrary moment only the suns and the
        planets are sure to be in view."""
        skipped = set() if with_moons else {MARKER, GREY_MOON, GREEN_MOON}
        return [name for name, colour in BODY_COLOURS.items()
                if colour not in skipped
                and not (self.points_of(colour) or self.has_shade_of(colour))]

    def lit_bounds(self):
        """(left, top, right, bottom) of everything drawn, or None for a black image."""
        xs, ys = [], []
        data, width = self.data, self.width
        for i in range(0, len(data), 3):
            if data[i] or data[i + 1] or data[i + 2]:
                j = i // 3
                xs.append(j % width)
                ys.append(j // width)
        return (min(xs), min(ys), max(xs), max(ys)) if xs else None


def parse_ppm(blob):
    match = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", blob)
    if not match:
        raise ValueError("not a binary PPM image")
    width, height, maxval = (int(g) for g in match.groups())
    if maxval != 255:
        raise ValueError("unexpected PPM depth")
    data = blob[match.end():match.end() + width * height * 3]
    return Image(width, height, data)


def picture_difference(shot, other):
    """None for the same picture, else a short account of how they differ: sizes, or how
    many pixels and within which rectangle."""
    if (shot.width, shot.height) != (other.width, other.height):
        return f"{shot.width} x {shot.height} against {other.width} x {other.height}"
    if shot.data == other.data:
        return None
    a, b, width = shot.data, other.data, shot.width
    xs, ys = [], []
    for i in range(0, min(len(a), len(b)), 3):
        if a[i:i + 3] != b[i:i + 3]:
            xs.append(i // 3 % width)
            ys.append(i // 3 // width)
    return (f"{len(xs)} of {shot.width * shot.height} pixels differ, within "
            f"({min(xs)}, {min(ys)}) to ({max(xs)}, {max(ys)})")


def assert_same_picture(shot, other, message="the picture changed"):
    """Fails with a short account of the difference, never the pictures' bytes."""
    difference = picture_difference(shot, other)
    if difference is not None:
        raise AssertionError(f"{message}: {difference}")


def next_screenshot(take, shot, timeout=30, running=lambda: True,
                    failure="the picture did not change"):
    """The first picture take() returns that differs from shot, polled until the time-out
    (or until running() says the program has gone), else AssertionError(failure)."""
    deadline = time.monotonic() + timeout
    while True:
        again = take()
        if again.data != shot.data:
            return again
        if not running() or time.monotonic() > deadline:
            raise AssertionError(f"{failure} (in {timeout} s)")
        time.sleep(0.05)


# How many frames, drawn after a key was typed, make sure that the picture shows its effect:
# the frame under way when the key arrived may have read the events before it; the next one
# reads the key; a resize reaches the driver's buffers a frame later still.
FRAMES_FOR_A_KEY = 3


class FrameCounter:
    """The frames drawn into an X window so far, as the X server saw them drawn (the
    count_frames helper, with the Damage extension)."""

    def __init__(self, xserver, window):
        self.proc = subprocess.Popen([tool("count_frames"), window], env=xserver.env(),
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        if self.proc.stdout.readline() != b"ready\n":
            terminate(self.proc)
            raise AssertionError(f"count_frames could not watch window {window}")

    def count(self):
        self.proc.stdin.write(b"\n")
        self.proc.stdin.flush()
        return int(self.proc.stdout.readline())

    def wait(self, frames, timeout=30, running=lambda: True):
        """Returns once frames more have been drawn than when it was called."""
        target = self.count() + frames
        deadline = time.monotonic() + timeout
        while self.count() < target:
            if not running():
                raise AssertionError("the program ended while frames were awaited")
            if time.monotonic() > deadline:
                raise AssertionError(f"{frames} frames were not drawn in {timeout} s")
            time.sleep(0.02)

    def close(self):
        self.proc.stdin.close()
        terminate(self.proc)
        self.proc.stdout.close()


class Demo:
    """The kelvora process on a given X server, with its console going to files."""

    def __init__(self, xserver, wait_for_window=True, wait_for_picture=True, command=None,
                 **env):
        self.x = xserver
        self.dir = tempfile.mkdtemp(prefix="kelvora-e2e-")
        self.stdout_path = os.path.join(self.dir, "stdout")
        self.stderr_path = os.path.join(self.dir, "stderr")
        with open(self.stdout_path, "wb") as out, open(self.stderr_path, "wb") as err:
            self.proc = subprocess.Popen(command or [KELVORA_BIN], env=xserver.env(**env),
                                         stdin=subprocess.DEVNULL, stdout=out, stderr=err)
        self.window = None
        self.frames = None
        try:
            if wait_for_window:
                self.window = self.find_window()
                if wait_for_picture:
                    self.wait_for_picture()
        except BaseException:
            # No one else holds the process yet to end it.
            self.close()
            raise

    def find_window(self, timeout=30):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.proc.poll() is not None:
                raise AssertionError(f"kelvora exited with {self.proc.returncode} before its "
                                     f"window appeared: {self.stdout()!r} {self.stderr()!r}")
            found = self.x.run("xdotool", "search", "--name", "^Kelvora \\(Project #2 Demo\\)$",
                               check=False)
            ids = found.stdout.split()
            if ids:
                return ids[0].decode()
            time.sleep(0.1)
        raise AssertionError("the kelvora window did not appear")

    def wait_for_picture(self, timeout=30):
        """Waits until the scene is on screen, and a few frames more, so that the clocks
        are under way."""
        self.wait_for_scene(timeout)
        self.frames_drawn()

    def wait_for_scene(self, timeout=30):
        """Waits until the suns, always in view at the centre, are drawn. The first frame
        can take seconds on a busy machine (the driver compiles the shaders first, and a
        sanitized build runs slower still)."""
        deadline = time.monotonic() + timeout
        while True:
            try:
                if self.alive() and self.screenshot().points_of(SUN):
                    break
            except subprocess.CalledProcessError:
                pass  # found, but not mapped yet: nothing to take a picture of
            except subprocess.TimeoutExpired:
                pass  # gone meanwhile: import then waits for a window to be clicked
            if not self.alive() or time.monotonic() > deadline:
                raise AssertionError(f"the scene never appeared: {self.stdout()!r}")
            time.sleep(0.1)

    def alive(self):
        return self.proc.poll() is None

    def key(self, *keys, delay_ms=30):
        """Types keys into the demo's window, as a user at its keyboard would."""
        self.x.run("xdotool", "windowfocus", "--sync", self.window)
        self.x.run("xdotool", "key", "--delay", str(delay_ms), *keys, timeout=600)

    def screenshot(self):
        shot = self.x.run("import", "-window", self.window, "-depth", "8", "ppm:-")
        return parse_ppm(shot.stdout)

    def next_picture(self, shot, timeout=30):
        """The first screenshot that differs from shot: the frame a key's change produced,
        however long a busy machine took to draw it."""
        return next_screenshot(self.screenshot, shot, timeout, running=self.alive)

    def drawing_window(self):
        """The X window the program's frames are drawn into."""
        return self.window

    def frames_drawn(self, frames=FRAMES_FOR_A_KEY, timeout=30):
        """Returns once the program has drawn that many frames more than when it was
        called, however long a busy machine takes to draw them."""
        if self.frames is None:
            self.frames = FrameCounter(self.x, self.drawing_window())
        self.frames.wait(frames, timeout, running=self.alive)

    def shown(self):
        """The picture once every key typed so far has taken effect."""
        self.frames_drawn()
        return self.screenshot()

    def assert_stays(self, shot, message="the picture changed"):
        """That the frames drawn from now on still show shot: judged on frames that were
        drawn, not on a time in which none may have been."""
        self.frames_drawn()
        assert_same_picture(shot, self.screenshot(), message)

    def leap(self, doublings=9):
        """From a pause, one single step of 2**doublings days, then the step put back.

        A run starts with all the bodies lined up, and the outer planet drifts away from the
        planet only slowly; 512 days on, they stand well apart whenever the leap was taken
        in the first few seconds, so that every body can be seen."""
        before = self.screenshot()
        self.key(*(["Up"] * doublings), "s")
        # The Downs wait for the leap's frame: a busy demo that took them in the same batch
        # of events as the S would have halved the step back to a day before drawing it.
        self.next_picture(before)
        self.key(*(["Down"] * doublings))
        self.frames_drawn()

    def step_until_every_body_shows(self, max_steps=40):
        """From a pause, single-steps (a day each, at the default step) until the grey moon
        has brought its marker round into view; returns that screenshot."""
        shot = self.screenshot()
        for _ in range(max_steps):
            if not shot.missing_bodies():
                return shot
            self.key("s")
            shot = self.next_picture(shot)
        raise AssertionError(f"some body never showed: {shot.missing_bodies()}")

    def window_info(self):
        return self.x.run("xwininfo", "-id", self.window).stdout.decode()

    def resize(self, width, height):
        self.x.run("xdotool", "windowsize", "--sync", self.window, str(width), str(height),
                   check=False)
        self.frames_drawn()

    def wait(self, timeout=30):
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
            raise AssertionError("kelvora did not exit") from None

    def quit(self, timeout=30):
        self.key("Escape")
        return self.wait(timeout)

    def stdout(self):
        with open(self.stdout_path, "rb") as f:
            return f.read().decode(errors="replace")

    def stderr(self):
        with open(self.stderr_path, "rb") as f:
            return f.read().decode(errors="replace")

    def close(self):
        if self.frames is not None:
            self.frames.close()
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        shutil.rmtree(self.dir, ignore_errors=True)


class DemoTestCase(unittest.TestCase):
    """A test with its own X server; self.start() runs the demo on it."""

    def setUp(self):
        self.x = XServer()
        self.addCleanup(self.x.stop)

    def start(self, **kwargs):
        demo = Demo(self.x, **kwargs)
        self.addCleanup(demo.close)
        return demo

    def gl_report(self, **env):
        return gl_report(self.x, **env)
