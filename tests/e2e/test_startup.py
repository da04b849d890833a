"""Start-up and shutdown of the real program: the window, the console, the ways out, and the
drivers and displays that cannot run it."""

import subprocess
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
