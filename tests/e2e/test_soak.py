"""A bounded soak of the real program: keys and resizes at intervals for a few minutes, with
its resident memory sampled throughout. KELVORA_SOAK_SECONDS sets the length (script/test
--soak-minutes N sets it for you)."""

import os
import random
import time
import unittest

from kelvora_harness import HELP_TEXT, DemoTestCase

SOAK_SECONDS = float(os.environ.get("KELVORA_SOAK_SECONDS", "120"))
# Rounds before the judging starts, after every size has been met culled and not.
WARM_UP_ROUNDS = 2
# The demo allocates nothing per frame or per resize; the memory that moves is the driver's.
# It keeps buffers for the window's size, and its heap keeps the high-water mark of the sizes
# it has seen, so the soak goes in rounds through a fixed set of sizes (every one of them met
# during the warm-up), returning to 800 x 600 before every sample. Even so, samples wander: the
# lowest of one round lies anywhere from 110 to 130 MiB here, with no trend, as the driver's
# buffers come and go. A leak shows as a rising floor: the lowest sample of the judged rounds'
# second half may exceed the lowest of their first half by at most this much (seen: 0 to 2
# MiB). The halves lie about a minute apart in the default soak, so this catches growth of
# about 2 KiB a frame there, and of under 200 bytes a frame in a 30-minute soak; smaller leaks
# of memory that nothing points to any more are LeakSanitizer's job, in the sanitized run.
FLOOR_GROWTH_BOUND_KIB = 8192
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
        # A fixed threshold for the C library's allocator to map large blocks instead of
        # carving them from its heap. By default the threshold rises to the size of each
        # large block freed, so after a few resizes the driver's window-sized buffers come
        # from the heap, and whether their memory is handed back when freed depends on what
        # lies above it: the floor then jumps by 8 MiB or more at a random round (seen on
        # Debian 12 and 13). Fixed, the lowest sample of every round came out the same to
        # the KiB. The program is unchanged; only where its memory is counted is.
        demo = self.start(MALLOC_MMAP_THRESHOLD_="131072")
        # First every size with back faces drawn and with them culled: culling is the one GL
        # state the keys change, and a driver builds and keeps its code and buffers for each
        # state and size the first time it draws in it. Left to the random keys, culling may
        # first come on only in the judged rounds, and Mesa 25 (Debian 13) then grows by up
        # to 8 MiB over the next rounds and stays there, which reads as a rising floor.
        for _ in range(2):
            for size in SIZES:
                demo.resize(*size)
                demo.resize(800, 600)
            demo.key("c")
        rng = random.Random(7)
        rounds = []
        start = time.monotonic()
        while time.monotonic() - start < SOAK_SECONDS or len(rounds) < WARM_UP_ROUNDS + 2:
            samples = []
            for size in SIZES:
                demo.key(rng.choice(KEYS), rng.choice(KEYS), delay_ms=200)
                demo.resize(*size)
                demo.resize(800, 600)
                time.sleep(1.0)
                samples.append(resident_kib(demo.proc.pid))
                self.assertTrue(demo.alive())
            rounds.append(samples)

        judged = rounds[WARM_UP_ROUNDS:]
        half = len(judged) // 2
        first = min(min(r) for r in judged[:half])
        second = min(min(r) for r in judged[half:])
        peak = max(max(r) for r in judged)
        print(f"\nsoak: {time.monotonic() - start:.0f} s, {len(rounds)} rounds of {len(SIZES)} "
              f"sizes, {WARM_UP_ROUNDS} of them warm-up; resident floor {first} KiB in the first "
              f"half, {second} KiB in the second (growth {second - first} KiB, bound "
              f"{FLOOR_GROWTH_BOUND_KIB}); peak {peak} KiB")
        self.assertLessEqual(second - first, FLOOR_GROWTH_BOUND_KIB)
        self.assertLessEqual(peak - first, PEAK_BOUND_KIB)

        self.assertEqual(demo.quit(timeout=10), 0, "must answer Escape at the end")
        self.assertEqual(demo.stdout(), self.gl_report() + HELP_TEXT, "no GL error may appear")
        self.assertEqual(demo.stderr(), "")


if __name__ == "__main__":
    unittest.main()
