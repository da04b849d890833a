"""Whatever a user does to it, the demo keeps working: key storms far past any sane step,
every key mashed in every order, the window squeezed and stretched, the display pulled away."""

import os
import random
import signal
import time
import unittest

from kelvora_harness import HELP_TEXT, DemoTestCase

# Every key the demo knows (Escape aside), with and without Shift, and some it ignores.
MASH_KEYS = ["r", "s", "t", "c", "Up", "Down", "shift+r", "shift+s", "shift+t", "shift+c",
             "shift+Up", "a", "space", "Left", "Return", "F1"]


def cpu_seconds(pid):
    """User plus system CPU time the process has used so far."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    ticks = os.sysconf("SC_CLK_TCK")
    return (int(fields[11]) + int(fields[12])) / ticks


class AbuseTest(DemoTestCase):
    def test_key_storms_and_window_abuse(self):
        demo = self.start()
        # Up held for over a minute of key repeat, then Down for twice as long.
        demo.key(*(["Up"] * 1100), delay_ms=1)
        self.assertTrue(demo.alive())
        demo.key(*(["Down"] * 2300), delay_ms=1)
        self.assertTrue(demo.alive())
        # Every key in every order, for several seconds.
        rng = random.Random(20261222)
        demo.key(*(rng.choice(MASH_KEYS) for _ in range(3000)), delay_ms=2)
        self.assertTrue(demo.alive())

        sizes = [(1, 1), (2, 1), (1, 600), (800, 1), (5000, 300), (300, 1200), (5000, 1),
                 (1, 1), (4999, 299), (640, 480)]
        for width, height in sizes:
            demo.resize(width, height)
            self.assertTrue(demo.alive(), f"died at {width} x {height}")
        # A storm of sizes, with no pause for the demo between them.
        for _ in range(200):
            self.x.run("xdotool", "windowsize", demo.window, str(rng.randint(1, 5000)),
                       str(rng.randint(1, 1200)), check=False)
        demo.resize(800, 600)
        self.assertTrue(demo.alive())

        # Back to a known state: the step is bounded, so 40 doublings reach the top and 30
        # halvings bring it back to one day; then step (and stay paused) until the marker shows.
        demo.key(*(["Up"] * 40), *(["Down"] * 30), "s", delay_ms=2)
        demo.frames_drawn()
        demo.step_until_every_body_shows()

        self.assertEqual(demo.quit(), 0)
        self.assertEqual(demo.stdout(), self.gl_report() + HELP_TEXT, "no GL error may appear")
        self.assertEqual(demo.stderr(), "")

    def test_losing_the_display_ends_the_demo(self):
        demo = self.start()
        before = cpu_seconds(demo.proc.pid)
        self.x.proc.send_signal(signal.SIGKILL)
        self.x.proc.wait()
        deadline = time.monotonic() + 10
        while demo.alive() and time.monotonic() < deadline:
            time.sleep(0.1)
        if demo.alive():
            spent = cpu_seconds(demo.proc.pid) - before
            self.fail(f"still running 10 s after the display went, having used {spent:.1f} s of CPU")
        self.assertNotEqual(demo.proc.returncode, 0)
        self.assertGreater(demo.proc.returncode, 0, "must exit, not crash")
        self.assertIn("X connection", demo.stderr())


if __name__ == "__main__":
    unittest.main()
