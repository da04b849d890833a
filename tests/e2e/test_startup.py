"""Start-up and shutdown of the real program: the window, the console, the ways out, and the
drivers and displays that cannot run it."""

import os
import re
import subprocess
import tempfile
import unittest

from kelvora_harness import (EXPECTED_REPORT, HELP_TEXT, KELVORA_BIN, DemoTestCase, XServer,
                             tool)


class StartupTest(DemoTestCase):
    def test_window_console_and_escape(self):
        demo = self.start()
        # The driver and the kind of context this run is for: never quietly another.
        report = self.gl_report()
        for expected in EXPECTED_REPORT:
            self.assertIn(expected, report)
        info = demo.window_info()
        self.assertIn('"Kelvora (Project #2 Demo)"', info)
        self.assertRegex(info, r"\n\s*Width: 800\n")
        self.assertRegex(info, r"\n\s*Height: 600\n")
        self.assertTrue(demo.alive())

        self.assertEqual(demo.quit(), 0)
        self.assertEqual(demo.stdout(), report + HELP_TEXT)
        self.assertEqual(demo.stderr(), "")

    def test_close_button_ends_with_status_zero(self):
        demo = self.start()
        self.x.run(tool("send_wm_delete"), demo.window)
        self.assertEqual(demo.wait(), 0)
        self.assertEqual(demo.stdout(), self.gl_report() + HELP_TEXT)
        self.assertEqual(demo.stderr(), "")

    def test_frames_keep_coming_without_events(self):
        demo = self.start()
        before = demo.screenshot()
        # The default step moves everything by a day per frame.
        demo.next_picture(before)
        self.assertEqual(before.missing_bodies(with_moons=False), [])
        self.assertEqual(demo.quit(), 0)


# The system calls a thread waits for events with, and how each spells its time-out: poll's
# whole milliseconds, select's timeval, ppoll's and pselect6's timespec. -1 or NULL: no
# time-out, as when Xlib waits for a reply from the server.
WAIT_CALL = re.compile(r"^(poll|ppoll|select|pselect6)\((.*)\) += (\d+|-1)")
TIMEOUT = re.compile(r"\{tv_sec=(\d+), tv_(usec|nsec)=(\d+)\}")


def timed_waits(trace):
    """(seconds asked for, whether it ran out) for each wait with a time-out in an strace
    log of one thread."""
    waits = []
    for line in trace.splitlines():
        call = WAIT_CALL.match(line)
        if not call:
            continue
        name, args, result = call.groups()
        if name == "poll":
            milliseconds = int(args.rsplit(",", 1)[1])
            if milliseconds < 0:
                continue
            seconds = milliseconds / 1000
        else:
            timeout = TIMEOUT.search(args)
            if not timeout:
                continue
            whole, unit, part = timeout.groups()
            seconds = int(whole) + int(part) / (1e6 if unit == "usec" else 1e9)
        waits.append((seconds, result == "0"))
    return waits


class FramePacingTest(DemoTestCase):
    """Between frames the loop waits for events for up to one frame of a 60 Hz display, and
    draws the next frame when none comes. Judged by the time-outs the program asks the system
    for, as strace records them, so that neither a fast machine nor a slow one changes the
    verdict: a loop that never waits, or waits too short or too long, asks for other ones."""

    def test_the_loop_waits_a_sixtieth_of_a_second_between_frames(self):
        folder = tempfile.mkdtemp(prefix="kelvora-pacing-")
        self.addCleanup(lambda: subprocess.run(["rm", "-rf", folder], check=False))
        trace_path = os.path.join(folder, "trace")
        # The main thread only (no -f): the windowing library's and the frame loop's; the
        # driver's threads do not wait for events. LeakSanitizer cannot run under a tracer,
        # and says so with a failing status: leaks are every other test's to find.
        asan = ":".join(filter(None, [os.environ.get("ASAN_OPTIONS"), "detect_leaks=0"]))
        demo = self.start(command=["strace", "-qq", "-o", trace_path,
                                   "-e", "trace=poll,ppoll,select,pselect6", KELVORA_BIN],
                          ASAN_OPTIONS=asan)
        frames = 10
        demo.frames_drawn(frames)
        self.assertEqual(demo.quit(), 0)
        with open(trace_path) as f:
            waits = timed_waits(f.read())

        frame = 1 / 60
        # Each wait that ran its course, with no event to end it early, is a frame's pause.
        pauses = [seconds for seconds, ran_out in waits if ran_out]
        self.assertGreaterEqual(len(pauses), frames, f"the loop must wait between frames: {waits}")
        # poll rounds down to whole milliseconds; the others are exact to a microsecond.
        for seconds in pauses:
            self.assertTrue(frame - 0.001 <= seconds <= frame + 1e-6,
                            f"a pause of {seconds * 1000:.3f} ms between frames, not 16.667")
        longest = max(seconds for seconds, _ in waits)
        self.assertLessEqual(longest, frame + 1e-6, f"a wait of {longest * 1000:.3f} ms")


class NoDisplayTest(unittest.TestCase):
    def test_no_display_fails_cleanly(self):
        x = XServer()
        self.addCleanup(x.stop)
        env = x.env()
        del env["DISPLAY"]
        result = subprocess.run([KELVORA_BIN], env=env, capture_output=True, timeout=30,
                                stdin=subprocess.DEVNULL)
        self.assertEqual(result.returncode, 255)
        self.assertEqual(result.stdout.decode(), "Failed to create GLFW window!\n")
        # The library's own explanation, passed on unchanged: GLFW 3.3 names the missing
        # variable; GLFW 3.4, which looks for Wayland too, says it found no platform.
        stderr = result.stderr.decode()
        self.assertTrue(any(reason in stderr for reason in (
            "The DISPLAY environment variable is missing",
            "Failed to detect any supported platform")), stderr)
        self.assertFalse(stderr.endswith("\n"))


# Mesa caches compiled shaders across runs and would then report success for a shader it
# never compiled again; these tests need the driver to compile for real.
OLD_GL_3_0 = dict(MESA_GL_VERSION_OVERRIDE="3.0", MESA_GLSL_VERSION_OVERRIDE="130",
                  MESA_SHADER_CACHE_DISABLE="true")
OLD_GL_2_1 = dict(MESA_GL_VERSION_OVERRIDE="2.1", MESA_SHADER_CACHE_DISABLE="true")


class OldDriverTest(DemoTestCase):
    def test_gl_3_0_without_glsl_330_reports_and_keeps_running(self):
        # Without GLSL 3.30 nothing is drawn: the window stays black.
        demo = self.start(wait_for_picture=False, **OLD_GL_3_0)
        demo.frames_drawn(12)
        self.assertTrue(demo.alive())
        self.assertEqual(demo.quit(), 0)

        out = demo.stdout()
        report = self.gl_report(**OLD_GL_3_0)
        self.assertIn("OpenGL version supported 3.0", report)
        self.assertTrue(out.startswith(report + HELP_TEXT), out[:2000])
        rest = out[len(report + HELP_TEXT):]
        self.assertEqual(rest.count("ERROR::Shader compilation failed!\n"), 2)
        self.assertEqual(rest.count("ERROR::Shader program link failed!\n"), 1)
        # Both compile logs come first, then the link log.
        self.assertLess(rest.rindex("ERROR::Shader compilation failed!"),
                        rest.index("ERROR::Shader program link failed!"))
        # Every frame draws with the unlinked program and reports the error it raises.
        frame_errors = rest.count("OpenGL ERROR: GL_INVALID_OPERATION.\n")
        self.assertGreater(frame_errors, 10)
        self.assertEqual(demo.stderr(), "")

    def test_gl_2_1_is_refused_with_a_clear_message(self):
        demo = self.start(wait_for_window=False, **OLD_GL_2_1)
        status = demo.wait()
        self.assertEqual(status, 255, "must exit, not crash")
        self.assertRegex(demo.stdout(),
                         r"\AOpenGL 3\.3 is required, but the driver offers only OpenGL 2\.1[^\n]*!\n\Z")
        self.assertEqual(demo.stderr(), "")


if __name__ == "__main__":
    unittest.main()
