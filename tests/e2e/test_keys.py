"""The keys and the window, as a user meets them: keys typed into the real program's window,
screenshots compared before and after."""

import math
import unittest

from kelvora_harness import HELP_TEXT, OUTER_PLANET, PLANET, SUN, DemoTestCase, assert_same_picture


class KeysTest(DemoTestCase):
    def setUp(self):
        super().setUp()
        self.demo = self.start()

    def tearDown(self):
        # Whatever a test did, the demo reported no GL error and still ends cleanly.
        if self.demo.alive():
            self.assertEqual(self.demo.quit(), 0)
            self.assertEqual(self.demo.stdout(), self.gl_report() + HELP_TEXT)
            self.assertEqual(self.demo.stderr(), "")

    def pause(self):
        """R, and the picture it froze."""
        self.demo.key("r")
        return self.demo.shown()

    def test_r_freezes_the_animation_and_r_resumes_it(self):
        demo = self.demo
        demo.next_picture(demo.screenshot())  # running
        frozen = self.pause()
        demo.assert_stays(frozen, "R must freeze the picture")
        # Culling on and off moves no clock: the frames it makes come back to the frozen one.
        demo.key("c")
        culled = demo.next_picture(frozen)
        demo.key("c")
        assert_same_picture(frozen, demo.next_picture(culled), "R must freeze the clocks")
        demo.key("shift+r")  # a letter acts the same with Shift
        demo.next_picture(frozen)

    def test_s_advances_exactly_one_step_each_press(self):
        demo = self.demo
        before = self.pause()
        demo.key("s")
        stepped = demo.next_picture(before)
        demo.assert_stays(stepped, "S must step once and stop")
        demo.key("s")
        demo.next_picture(stepped)

    def bring_outer_planet_to_the_front(self):
        """From a pause, steps the outer planet round to the front of its orbit, clear of the
        planet and its moons, and leaves the step at a day.

        Where the outer planet stands at the pause depends on how many frames ran before it.
        Crossing the front of its orbit it moves a few clean pixels a day; at the sides of
        the orbit it moves almost along the line of sight and hardly at all on screen."""
        demo = self.demo
        # 32 days a step is 23 degrees of its 500-day orbit, so one of the next 16 steps
        # lands within 11.5 degrees of the front: below the centre (the eye looks down on
        # the system) and less than 100 pixels from the middle, which is within 16 degrees.
        demo.key(*(["Up"] * 5))
        shot = demo.screenshot()
        for _ in range(17):
            x, y = shot.centroid_of(OUTER_PLANET) or (0, 0)
            if y > shot.height / 2 and abs(x - shot.width / 2) < 100:
                break
            demo.key("s")
            shot = demo.next_picture(shot)
        else:
            self.fail("the outer planet never came round to the front")
        demo.key(*(["Down"] * 5))
        # The planet, with the moons about it, might be passing in front; 512 days on it is
        # 145 degrees round its own orbit, and the outer planet only 7 degrees round its own.
        planet = shot.centroid_of(PLANET)
        if planet and math.dist(planet, (x, y)) < 150:
            demo.leap()

    def test_up_and_down_double_and_halve_the_step(self):
        demo = self.demo
        self.pause()
        self.bring_outer_planet_to_the_front()

        def outer_planet_moves_by(steps):
            # One S at a time, each judged on the frame it produced: two presses that reach
            # the demo before its next frame make only one step.
            shot = demo.screenshot()
            start = shot.centroid_of(OUTER_PLANET)
            for _ in range(steps):
                demo.key("s")
                shot = demo.next_picture(shot)
            return math.dist(start, shot.centroid_of(OUTER_PLANET)) / steps

        one_day = outer_planet_moves_by(2)
        self.assertGreater(one_day, 2.0, "the outer planet should move a few pixels a day")
        demo.key("Up")
        two_days = outer_planet_moves_by(2)
        demo.key("Down", "Down")
        half_day = outer_planet_moves_by(4)
        self.assertAlmostEqual(two_days / one_day, 2.0, delta=0.3)
        self.assertAlmostEqual(half_day / one_day, 0.5, delta=0.1)

    def test_c_culls_back_faces_and_c_restores_them(self):
        demo = self.demo
        self.pause()
        demo.leap()
        all_faces = demo.step_until_every_body_shows()
        demo.key("c")
        culled = demo.next_picture(all_faces)
        self.assertLess(culled.lit_pixels(), all_faces.lit_pixels() * 0.9)
        self.assertEqual(culled.missing_bodies(with_moons=False), [])
        demo.assert_stays(culled, "one C must cull once")
        demo.key("c")
        assert_same_picture(all_faces, demo.next_picture(culled), "C again must restore every face")

    def test_resizing_keeps_the_scene_centred_and_whole(self):
        demo = self.demo
        self.pause()
        demo.leap()
        original = demo.step_until_every_body_shows()
        for width, height in [(1200, 400), (400, 800), (3200, 400), (801, 601)]:
            demo.resize(width, height)
            info = demo.window_info()
            self.assertRegex(info, rf"\n\s*Width: {width}\n")
            self.assertRegex(info, rf"\n\s*Height: {height}\n")
            shot = demo.screenshot()
            self.assertEqual((shot.width, shot.height), (width, height))
            self.assertEqual(shot.missing_bodies(with_moons=False), [], f"at {width} x {height}")
            # Nothing is cut off at the edges. (Wider than 4 : 1, the view keeps a band four
            # units high at the near plane, and the outer planet passing close to the eye
            # may then reach below it: there only the centring is promised.)
            if width <= 4 * height:
                left, top, right, bottom = shot.lit_bounds()
                self.assertTrue(left > 0 and top > 0 and right < width - 1 and bottom < height - 1,
                                f"at {width} x {height}: drawn across {left, top, right, bottom}")
            # The two suns circle the centre of the system, which stays mid-window.
            cx, cy = shot.centroid_of(SUN)
            self.assertAlmostEqual(cx, width / 2, delta=6, msg=f"at {width} x {height}")
            # The eye looks slightly down on the system: the suns sit a little below centre
            # only when they are not side by side, so allow for their tilt.
            self.assertAlmostEqual(cy, height / 2, delta=max(12, height * 0.04))
        demo.resize(800, 600)
        assert_same_picture(original, demo.screenshot(), "back at 800 x 600")

    def test_real_time_mode_keeps_animating(self):
        demo = self.demo
        demo.key("t")
        demo.next_picture(demo.shown())


if __name__ == "__main__":
    unittest.main()
