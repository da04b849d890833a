"""A bounded soak of the real program: keys and resizes at intervals for a few minutes, with
its resident memory sampled throughout. KELVORA_SOAK_SECONDS sets the length (script/test
--soak-minutes N sets it for you)."""

import os
import random
import time
import unittest

from kelvora_harness import HELP_TEXT, DemoTestCase

SOAK_SECONDS = float(os.environ.get("KELVORA_SOAK_SECONDS", "120"))
WARM_UP_SECONDS = 30.0
# The demo allocates nothing per frame or per resize; the memory that moves is the driver's.
# It keeps buffers for the window's size, and its heap keeps the high-water mark of the sizes
# it has seen, so the soak cycles through a fixed set of sizes (all of them met during the
# warm-up), returning to 800 x 600 before every sample. Even so, single samples jump by tens of
# MiB as the driver's buffers come and go. A leak raises the floor instead: the lowest sample
# of the soak's second half may exceed the lowest of its first half by at most this much. A
# leak of a few hundred bytes a frame (about 50 MiB an hour at 60 frames a second) crosses it
# within minutes; the driver's settling, seen here within a MiB, stays inside it.
FLOOR_GROWTH_BOUND_KIB = 4096
# And no sample may stand more than this above the floor: room for the driver's buffers of the
# largest window the soak makes (1600 x 1000, 4 samples a pixel, colour and depth: ~50 MiB).
PEAK_BOUND_KIB = 128 * 1024
SIZES = [(1600, 1000), (320, 240), (1, 1), (1200, 400), (640, 960)]

KEYS = ["r", "s", "c", "Up", "Down", "t", "r", "Down", "Up"]


def resident_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise AssertionError("no VmRSS")


class SoakTest(DemoTestCase):
    def test_soak(self):
        demo = self.start()
        rng = random.Random(7)
        samples = []
        start = time.monotonic()
        tick = 0
        while time.monotonic() - start < SOAK_SECONDS:
            tick += 1
            demo.key(rng.choice(KEYS))
            if tick % 5 == 0:
                demo.resize(*SIZES[(tick // 5) % len(SIZES)])
                demo.resize(800, 600)
                time.sleep(1.0)
                samples.append((time.monotonic() - start, resident_kib(demo.proc.pid)))
            time.sleep(0.5)
            self.assertTrue(demo.alive())

        judged = [kib for t, kib in samples if t >= WARM_UP_SECONDS]
        self.assertGreaterEqual(len(judged), 4, "soak too short to judge")
        first, second = judged[:len(judged) // 2], judged[len(judged) // 2:]
        floor_growth = min(second) - min(first)
        print(f"\nsoak: {SOAK_SECONDS:.0f} s, {len(judged)} samples after {WARM_UP_SECONDS:.0f} s "
              f"of warm-up; resident floor {min(first)} KiB, then {min(second)} KiB "
              f"(growth {floor_growth} KiB, bound {FLOOR_GROWTH_BOUND_KIB}); "
              f"peak {max(judged)} KiB")
        self.assertLessEqual(floor_growth, FLOOR_GROWTH_BOUND_KIB)
        self.assertLessEqual(max(judged) - min(first), PEAK_BOUND_KIB)

        self.assertEqual(demo.quit(timeout=10), 0, "must answer Escape at the end")
        self.assertEqual(demo.stdout(), self.gl_report() + HELP_TEXT, "no GL error may appear")
        self.assertEqual(demo.stderr(), "")


if __name__ == "__main__":
    unittest.main()
