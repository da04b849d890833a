"""The Windows build (kelvora.exe, cross-built with MinGW-w64) as a Windows user meets it, run
under Wine on an X server of its own, with Mesa's llvmpipe behind Wine's OpenGL.

Needs the Windows build and its zip: script/bootstrap --windows, cmake --preset windows,
cmake --build --preset windows, script/package --windows (script/test does all of that).

Wine's C runtime writes standard output in text mode, as Windows does: every "\\n" the
program prints reaches the file as "\\r\\n". The console is checked for exactly that, byte for
byte: the Linux text with each line feed turned into a carriage return and line feed, and
nothing else added or lost."""

import glob
import os
import re
import shutil
import subprocess
import tempfile
import unittest
import zipfile

from kelvora_harness import HELP_TEXT, WINDOW_TITLE, Demo, XServer, gl_report

BUILD_DIR = os.environ.get("KELVORA_WINDOWS_BUILD", "")
EXE = os.path.join(BUILD_DIR, "kelvora.exe")
HOW_TO_BUILD = ("script/bootstrap --windows && cmake --preset windows && "
                "cmake --build --preset windows && script/package --windows")

# The DLLs every Windows installation has; the program may import nothing else.
SYSTEM_DLLS = {"advapi32.dll", "gdi32.dll", "kernel32.dll", "msvcrt.dll", "opengl32.dll",
               "shell32.dll", "user32.dll"}


def wine_loader():
    for candidate in (shutil.which("wine64"), "/usr/lib/wine/wine64", shutil.which("wine")):
        if candidate and os.access(candidate, os.X_OK):
            return candidate
    raise AssertionError("Wine is not installed (script/bootstrap --windows installs it)")


def windows_text(text):
    return text.replace("\n", "\r\n")


class WineDemo(Demo):
    """The program under Wine. Wine draws the window's frame and title bar itself; the client
    area, where GL draws, is the window's only child."""

    def drawing_window(self):
        tree = self.x.run("xwininfo", "-children", "-id", self.window).stdout.decode()
        return re.search(r"\n\s+(0x[0-9a-f]+) \(has no name\): \(\)", tree).group(1)


class WineSession:
    """A Wine prefix of its own in a temporary folder, set up without a single prompt, and an
    X server for its windows."""

    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="kelvora-wine-")
        self.loader = wine_loader()
        # The loader's own wineserver: another one on PATH may be of another Wine.
        self.server = os.path.join(os.path.dirname(self.loader), "wineserver")
        if not os.access(self.server, os.X_OK):
            self.server = shutil.which("wineserver") or "wineserver"
        self.base_env = {
            "WINEPREFIX": os.path.join(self.dir, "prefix"),
            "WINEARCH": "win64",
            "WINEDEBUG": "-all",
            # No .NET or Internet Explorer engine: nothing here needs them, and Wine would
            # otherwise offer to download them.
            "WINEDLLOVERRIDES": "mscoree,mshtml=",
        }
        # Without a display, the first start sets the prefix up and shows nothing.
        env = dict(os.environ, **self.base_env)
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        self.wine("wineboot", "-i", env=env)
        # Unmanaged windows: otherwise each exit waits two seconds for a window manager that
        # is not there.
        self.wine("reg", "add", r"HKCU\Software\Wine\X11 Driver", "/v", "Managed", "/d", "N",
                  "/f", env=env)
        subprocess.run([self.server, "-w"], env=env, timeout=60, check=False)
        self.x = XServer(1280, 1024)

    def wine(self, *args, env):
        subprocess.run([self.loader, *args], env=env, check=True, timeout=180,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)

    def start(self, exe, **env):
        return WineDemo(self.x, command=[self.loader, exe], **self.base_env, **env)

    def close(self):
        subprocess.run([self.server, "-k"], env=dict(os.environ, **self.base_env), timeout=60,
                       check=False)
        self.x.stop()
        shutil.rmtree(self.dir, ignore_errors=True)


class WindowsBuildTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if not os.path.isfile(EXE):
            raise AssertionError(f"no Windows build at {EXE}; make it with: {HOW_TO_BUILD}")
        cls.wine = WineSession()

    @classmethod
    def tearDownClass(cls):
        cls.wine.close()

    def start(self, exe=EXE, **env):
        demo = self.wine.start(exe, **env)
        self.addCleanup(demo.close)
        return demo


    def test_window_console_picture_and_keys(self):
        demo = self.start()
        info = demo.window_info()
        self.assertIn(f'"{WINDOW_TITLE}"', info)
        # Wine draws the frame and title bar itself; the client area, where GL draws, is the
        # window's child.
        tree = self.wine.x.run("xwininfo", "-children", "-id", demo.window).stdout.decode()
        self.assertRegex(tree, r"\n\s+0x[0-9a-f]+ \(has no name\): \(\)\s+800x600\+")

        # Paused, so the moons can be stepped round into view.
        demo.key("r")
        demo.frames_drawn()
        shot = demo.step_until_every_body_shows()
        demo.assert_stays(shot, "R must freeze the picture")
        demo.key("r")
        demo.next_picture(shot)  # R again resumes it

        self.assertEqual(demo.quit(), 0)
        # What the Linux build prints on this X server and driver.
        self.assertEqual(demo.stdout(), windows_text(gl_report(self.wine.x) + HELP_TEXT))
        self.assertEqual(demo.stderr(), "")

    def test_gl_2_1_is_refused_with_a_clear_message(self):
        demo = self.start(MESA_GL_VERSION_OVERRIDE="2.1", wait_for_window=False)
        self.assertEqual(demo.wait(), 255, "must exit with -1, not crash")
        self.assertRegex(demo.stdout(), r"\AOpenGL 3\.3 is required, but the driver "
                         r"offers only OpenGL 2\.1[^\r\n]*!\r\n\Z")

    def test_zip_unpacks_and_its_exe_runs(self):
        zips = glob.glob(os.path.join(BUILD_DIR, "kelvora-*-win64.zip"))
        self.assertEqual(len(zips), 1, f"expected one zip in {BUILD_DIR}; make it with: "
                         f"{HOW_TO_BUILD}")
        folder = os.path.basename(zips[0])[:-len(".zip")]
        with zipfile.ZipFile(zips[0]) as archive:
            self.assertIsNone(archive.testzip())
            # The program, its licence, and the README with the docs it links to.
            names = [name[len(folder) + 1:] for name in archive.namelist()]
            self.assertEqual(sorted(n for n in names if not n.startswith("docs/")),
                             ["LICENSE", "README.md", "kelvora.exe"])
            self.assertIn("docs/tour.md", names)
            self.assertTrue(all(n.startswith(f"{folder}/") for n in archive.namelist()),
                            f"every member in {folder}/")
            unpacked = tempfile.mkdtemp(prefix="kelvora-zip-")
            self.addCleanup(shutil.rmtree, unpacked, True)
            archive.extractall(unpacked)
        with open(os.path.join(unpacked, folder, "LICENSE")) as f:
            self.assertIn("MIT License", f.read())

        demo = self.start(os.path.join(unpacked, folder, "kelvora.exe"))
        self.assertEqual(demo.screenshot().missing_bodies(with_moons=False), [])
        self.assertEqual(demo.quit(), 0)
        self.assertTrue(demo.stdout().endswith(windows_text(HELP_TEXT)))

    def test_exe_needs_only_system_dlls_and_is_hardened(self):
        headers = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", EXE], check=True,
                                 capture_output=True, text=True).stdout
        imports = {name.lower() for name in re.findall(r"DLL Name: (\S+)", headers)}
        self.assertIn("opengl32.dll", imports)
        self.assertLessEqual(imports, SYSTEM_DLLS, "the runtime must be linked in")
        # A console program: cmd.exe waits for it and shows the report and the help. Built
        # for the GUI subsystem, it would hand the prompt straight back and print nowhere,
        # though Wine, its output redirected to a file, would not show the difference.
        subsystem = re.search(r"^Subsystem\s+(.*)$", headers, re.MULTILINE)[1].split()
        self.assertEqual(subsystem, ["00000003", "(Windows", "CUI)"], "a console program")
        # Address-space randomisation (64-bit) and no execution of data pages.
        for flag in ("HIGH_ENTROPY_VA", "DYNAMIC_BASE", "NX_COMPAT"):
            self.assertIn(flag, headers)
        symbols = subprocess.run(["x86_64-w64-mingw32-nm", EXE], capture_output=True,
                                 text=True).stdout
        # A stripped exe has no symbol table; the protector then shows in its code only, so
        # the unstripped build tree's exe is what is checked.
        self.assertIn("__stack_chk_fail", symbols)


if __name__ == "__main__":
    unittest.main()
