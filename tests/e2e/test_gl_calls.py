"""The GL call stream of a short run of the real program, recorded with apitrace.

Everything expected here is worked out in this file from the system's geometry and constants
(the sphere construction, the orbits, the camera): nothing is taken from the code under test.
"""

import math
import os
import re
import shutil
import struct
import subprocess
import tempfile
import time
import unittest

from kelvora_harness import KELVORA_BIN, Demo, DemoTestCase, tool


def f32(x):
    """Rounds a double to the nearest float. A product, quotient or sum of two floats formed
    in double and rounded once is exactly the float operation's result."""
    return struct.unpack("f", struct.pack("f", x))[0]


def sphere_mesh(slices, stacks):
    """The unit sphere with positions only: vertex and index bytes as the GPU must get them."""
    two_pi_f, pi_f = f32(6.2831855), f32(3.1415927)
    count = 2 + (stacks - 1) * slices
    positions = [None] * count

    def ring(k, j):
        return 2 + (stacks - 1) * k + (j - 1)

    for i in range(slices + 1):
        theta = f32(f32(float(i % slices) * two_pi_f) / float(slices))
        cos_t, sin_t = f32(math.cos(theta)), f32(math.sin(theta))
        for j in range(stacks + 1):
            if (j == 0 or j == stacks) and i != 0:
                continue
            vertex = 0 if j == 0 else 1 if j == stacks else ring(i % slices, j)
            phi = f32(f32(float(j) / float(stacks)) * pi_f)
            cos_p = f32(math.cos(phi))
            sin_p = 0.0 if j == stacks else f32(math.sin(phi))
            positions[vertex] = (f32(-sin_p * sin_t), -cos_p, f32(-sin_p * cos_t))
    indices = []
    for i in range(slices):
        left, right = i, (i + 1) % slices
        prev_left, prev_right = 0, (1 if stacks == 1 else ring(right, 1))
        for m in range(2, stacks + 1):
            new_left = ring(left, m - 1)
            new_right = 1 if m == stacks else ring(right, m)
            indices += [prev_left, prev_right, new_left, new_left, prev_right, new_right]
            prev_left, prev_right = new_left, new_right
    vertex_bytes = b"".join(struct.pack("<3f", *p) for p in positions)
    index_bytes = struct.pack(f"<{len(indices)}I", *indices)
    return vertex_bytes, index_bytes


# 4 x 4 matrices as lists of rows, in double precision.
def identity():
    return [[1.0 if r == c else 0.0 for c in range(4)] for r in range(4)]


def mul(a, b):
    return [[sum(a[r][k] * b[k][c] for k in range(4)) for c in range(4)] for r in range(4)]


def translate(x, y, z):
    m = identity()
    m[0][3], m[1][3], m[2][3] = x, y, z
    return m


def scale(s):
    m = identity()
    m[0][0] = m[1][1] = m[2][2] = s
    return m


def rotate_x(a):
    c, s = math.cos(a), math.sin(a)
    return [[1, 0, 0, 0], [0, c, -s, 0], [0, s, c, 0], [0, 0, 0, 1]]


def rotate_y(a):
    c, s = math.cos(a), math.sin(a)
    return [[c, 0, s, 0], [0, 1, 0, 0], [-s, 0, c, 0], [0, 0, 0, 1]]


def rotate_z(a):
    c, s = math.cos(a), math.sin(a)
    return [[c, -s, 0, 0], [s, c, 0, 0], [0, 0, 1, 0], [0, 0, 0, 1]]


def chain(*ms):
    out = identity()
    for m in ms:
        out = mul(out, m)
    return out


def by_columns(m):
    return [m[r][c] for c in range(4) for r in range(4)]


TWO_PI = 2 * math.pi
# The camera: 30 units back from the centre, tilted 0.25 radians about x.
VIEW = chain(translate(0, 0, -30), rotate_x(0.25))


def frame_modelviews(hour, day, outer_day):
    """The seven model-view matrices of one frame, in drawing order."""
    sun = TWO_PI * day / 25
    orbit = TWO_PI * day / 365
    planet_centre = chain(VIEW, translate(6 * math.sin(orbit), 0, 6 * math.cos(orbit)))
    grey_centre = chain(planet_centre, rotate_y(TWO_PI * 12 * day / 365), translate(0, 0, 1))
    offset = 0.4 * math.sqrt(2) / 2
    return [
        chain(VIEW, rotate_y(sun), translate(0, 0, 1.2)),
        chain(VIEW, rotate_y(sun + math.pi), translate(0, 0, 1.2)),
        chain(planet_centre, rotate_z(-math.radians(24)), rotate_y(TWO_PI * hour / 24), scale(0.75)),
        chain(grey_centre, scale(0.4)),
        chain(grey_centre, translate(0, -offset, offset), scale(0.05)),
        chain(planet_centre, rotate_y(-TWO_PI * 24 * day / 365), translate(0, 0, 1.6), scale(0.15)),
        chain(VIEW, rotate_y(TWO_PI * outer_day / 500), translate(0, 0, 7.5), scale(0.6)),
    ]


def advanced(clocks, hours):
    """The planet's hour, its day and the outer planet's day one step of so many hours on,
    each kept within its period."""
    hour, day, outer_day = clocks
    return (hour + hours) % 24, (day + hours / 24) % 365, (outer_day + hours / 24) % 500


def distance(got, want_rows):
    return max(abs(g - w) for g, w in zip(got, by_columns(want_rows)))


def projection(width, height):
    """glFrustum keeping the 16 x 4 region at the near plane (22) visible, out to 38."""
    if width * 2 / (height * 8) > 1:
        x_max, y_max = 8 * width * 2 / (height * 8), 2
    else:
        x_max, y_max = 8, 2 / (width * 2 / (height * 8))
    near, far = 22.0, 38.0
    return [[near / x_max, 0, 0, 0], [0, near / y_max, 0, 0],
            [0, 0, -(far + near) / (far - near), -2 * far * near / (far - near)],
            [0, 0, -1, 0]]


# The index counts of the sun, sun, planet, moon, sun (the marker), moon and planet spheres.
DRAW_COUNTS = [540, 540, 528, 180, 540, 180, 528]
COLOURS = [(1, 1, 0), (0.2, 0.4, 1), (0.9, 0.9, 0.9), (1, 0, 0), (0, 0.8, 0.1), (0.99, 0.3, 0.99)]

CALL = re.compile(r"^(\d+) (\w+)\((.*)\)(?: = (.*?))?( // fake)?$")


def floats(text):
    return [float(v) for v in re.findall(r"-?\d+(?:\.\d+)?(?:e[-+]?\d+)?", text)]


class Call:
    def __init__(self, number, name, args, result, fake):
        self.number, self.name, self.args, self.result = number, name, args, result
        # apitrace's own stand-ins for state it records (GLFW's first viewport, mapped writes)
        self.fake = fake


def parse(dump):
    calls = []
    for line in dump.splitlines():
        match = CALL.match(line)
        if match:
            calls.append(Call(int(match[1]), match[2], match[3], match[4], bool(match[5])))
    return calls


@unittest.skipIf(shutil.which("apitrace") is None, "apitrace is not installed")
class GlCallStreamTest(DemoTestCase):
    def setUp(self):
        super().setUp()
        self.dir = tempfile.mkdtemp(prefix="kelvora-trace-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        trace = os.path.join(self.dir, "kelvora.trace")
        # The helper goes ahead of the tracer on the preload list, so that GLFW 3.4's GLX
        # calls reach the tracer too. By its name, found in its folder: the preload list is
        # split at spaces, which a checkout's path may have.
        helper = tool("libglx_through_libgl.so")
        demo = self.start(command=[
            "apitrace", "trace", "--api", "gl", "-o", trace, "sh", "-c",
            'LD_LIBRARY_PATH="$0${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" '
            'LD_PRELOAD="$1${LD_PRELOAD:+:$LD_PRELOAD}" exec "$2"',
            os.path.dirname(helper), os.path.basename(helper), KELVORA_BIN])
        # Half a day a step from part-way through: the planet's hour is then 12 every other
        # frame, and its matrix shows the order of its tilt and its spin (at whole days the
        # spin is a whole turn, which hides it). The frames from there to the end are also
        # the ones whose time is known, for the frame rate.
        time.sleep(0.5)
        halved = time.monotonic()
        demo.key("Down")
        # A second to judge the frame rate by, and frames at half a day however slowly a
        # busy machine draws them.
        time.sleep(1.0)
        demo.frames_drawn(6)
        self.assertEqual(demo.quit(), 0)
        self.seconds_halved = time.monotonic() - halved
        dump = subprocess.run(
            ["apitrace", "dump", "--blobs", "--arg-names=no", "--multiline=no", "--color=never",
             trace], cwd=self.dir, check=True, capture_output=True, timeout=120)
        self.calls = parse(dump.stdout.decode())
        swaps = [i for i, c in enumerate(self.calls) if c.name == "glXSwapBuffers"]
        first_draw = next(i for i, c in enumerate(self.calls) if c.name == "glClearBufferfv")
        self.setup_calls = self.calls[:first_draw]
        self.shutdown_calls = self.calls[swaps[-1] + 1:]
        # GLFW swaps once on its own when it creates the window, before the first frame.
        starts = [first_draw] + [s + 1 for s in swaps if s > first_draw]
        self.frames = [self.calls[a:b] for a, b in zip(starts, starts[1:])]

    def blob(self, call):
        name = re.search(r'blob\("([^"]+)"\)', call.args)[1]
        with open(os.path.join(self.dir, name), "rb") as f:
            return f.read()

    def assertMatrix(self, got, want_rows, what):
        want = by_columns(want_rows)
        self.assertEqual(len(got), 16, what)
        for i, (g, w) in enumerate(zip(got, want)):
            # The dump prints floats to seven digits.
            self.assertAlmostEqual(g, w, delta=2e-6 * max(1.0, abs(w)), msg=f"{what}, entry {i}")

    def test_set_up_and_shut_down(self):
        names = [(c.name, c.args) for c in self.setup_calls]
        for fixed in [("glEnable", "GL_MULTISAMPLE"), ("glEnable", "GL_DEPTH_TEST"),
                      ("glDepthFunc", "GL_LEQUAL"), ("glPolygonMode", "GL_FRONT_AND_BACK, GL_LINE"),
                      ("glCullFace", "GL_BACK")]:
            self.assertIn(fixed, names)
        self.assertNotIn(("glEnable", "GL_CULL_FACE"), names)

        sizes = [int(c.args.split(", ")[1]) for c in self.setup_calls if c.name == "glBufferData"]
        self.assertEqual(sizes, [1104, 2160, 1080, 2112, 384, 720])
        written = [self.blob(c) for c in self.setup_calls if c.name == "memcpy"]
        expected = []
        for slices, stacks in [(10, 10), (8, 12), (6, 6)]:
            expected += sphere_mesh(slices, stacks)
        self.assertEqual(len(written), 6)
        for i, (got, want) in enumerate(zip(written, expected)):
            self.assertEqual(got, want, f"buffer {i} holds other data than the sphere")

        sources = [c.args for c in self.setup_calls if c.name == "glShaderSource"]
        self.assertEqual(len(sources), 2)
        vertex, fragment = sources
        self.assertIn('"#version 330 core\\n', vertex)
        for line in ["layout (location = 0) in vec3 vertPos;", "layout (location = 1) in vec3 vertColor;",
                     "out vec3 theColor;", "uniform mat4 projectionMatrix;", "uniform mat4 modelviewMatrix;",
                     "gl_Position = projectionMatrix * modelviewMatrix * vec4(vertPos.x, vertPos.y, vertPos.z, 1.0);",
                     "theColor = vertColor;"]:
            self.assertIn(line, vertex)
        self.assertIn('"#version 330 core\\n', fragment)
        for line in ["in vec3 theColor;", "out vec4 FragColor;", "FragColor = vec4(theColor, 1.0f);"]:
            self.assertIn(line, fragment)

        locations = {re.search(r'"(\w+)"', c.args)[1]: int(c.result)
                     for c in self.setup_calls if c.name == "glGetUniformLocation"}
        uploads = [c for c in self.setup_calls if c.name == "glUniformMatrix4fv"]
        self.assertEqual(len(uploads), 1)
        self.assertTrue(uploads[0].args.startswith(f"{locations['projectionMatrix']}, 1, GL_FALSE, "))
        self.assertMatrix(floats(uploads[0].args.split("{", 1)[1]), projection(800, 600),
                          "projection for 800 x 600")
        viewports = [c.args for c in self.setup_calls if c.name == "glViewport" and not c.fake]
        self.assertEqual(viewports, ["0, 0, 800, 600"])

        # Every vertex array and buffer made at set-up is given back after the last frame, and
        # while its context is still current: once GLFW has released the context, a driver
        # may ignore a delete (Mesa does) or crash on it.
        made = sorted((c.name.replace("Gen", "Delete"), c.args) for c in self.setup_calls
                      if c.name in ("glGenVertexArrays", "glGenBuffers"))
        self.assertEqual(len(made), 9)
        released = next((i for i, c in enumerate(self.shutdown_calls)
                         if (c.name in ("glXMakeCurrent", "glXMakeContextCurrent")
                             and c.args.endswith(", NULL")) or c.name == "glXDestroyContext"),
                        len(self.shutdown_calls))
        deletes = [(i, (c.name, c.args)) for i, c in enumerate(self.shutdown_calls)
                   if c.name in ("glDeleteVertexArrays", "glDeleteBuffers")]
        self.assertEqual(sorted(d for _, d in deletes), made)
        self.assertLess(released, len(self.shutdown_calls), "GLFW never released the context")
        late = [d for i, d in deletes if i > released]
        self.assertEqual(late, [], "GL objects deleted after the context was released")

    def test_every_frame(self):
        self.assertGreater(len(self.frames), 5, "the run drew too few frames to judge")
        modelview_loc = next(int(c.result) for c in self.setup_calls
                             if c.name == "glGetUniformLocation" and '"modelviewMatrix"' in c.args)
        program = next(int(c.result) for c in self.setup_calls if c.name == "glCreateProgram")
        clocks, hours_per_step, halved_at = (0.0, 0.0, 0.0), 24.0, None
        for number, frame in enumerate(self.frames, start=1):
            what = f"frame {number}"
            calls = [c for c in frame if c.name not in ("glBindVertexArray", "glGetError")]
            clears = [c.args for c in calls if c.name == "glClearBufferfv"]
            self.assertEqual(clears, ["GL_COLOR, 0, {0, 0, 0, 0}", "GL_DEPTH, 0, &1"], what)
            self.assertEqual([c.args for c in calls if c.name == "glUseProgram"], [str(program)], what)
            draws = [c.args for c in calls if c.name == "glDrawElements"]
            self.assertEqual(draws, [f"GL_TRIANGLES, {n}, GL_UNSIGNED_INT, NULL" for n in DRAW_COUNTS], what)
            colours = [floats(c.args)[1:] for c in calls if c.name == "glVertexAttrib3f"]
            self.assertEqual(len(colours), 6, what)
            for got, want in zip(colours, COLOURS):
                for g, w in zip(got, want):
                    self.assertAlmostEqual(g, w, delta=1e-6)
            # Each body: its colour where it changes, then its matrix, then its draw.
            order = [c.name for c in calls if c.name != "glClearBufferfv"]
            self.assertEqual(order, ["glUseProgram"] + [
                "glVertexAttrib3f", "glUniformMatrix4fv", "glDrawElements",
                "glUniformMatrix4fv", "glDrawElements"] + [
                "glVertexAttrib3f", "glUniformMatrix4fv", "glDrawElements"] * 5 + ["glXSwapBuffers"],
                what)
            # A day a frame at first, half a day a frame from the frame after the Down key
            # reached the demo; the sun's matrix alone tells which.
            uploads = [c for c in calls if c.name == "glUniformMatrix4fv"]
            matrices = [floats(upload.args.split("{", 1)[1]) for upload in uploads]
            steps = [12.0] if hours_per_step == 12.0 else [24.0, 12.0]
            hours_per_step = min(steps, key=lambda step: distance(
                matrices[0], frame_modelviews(*advanced(clocks, step))[0]))
            if hours_per_step == 12.0 and halved_at is None:
                halved_at = number
            clocks = advanced(clocks, hours_per_step)
            for body, (upload, got, want) in enumerate(zip(uploads, matrices,
                                                            frame_modelviews(*clocks))):
                self.assertTrue(upload.args.startswith(f"{modelview_loc}, 1, GL_FALSE, "), what)
                self.assertMatrix(got, want, f"{what} (hour {clocks[0]:g}, day {clocks[1]:g}), "
                                             f"body {body + 1}")
        # Its first frame puts the planet's hour at 12, half a turn of its spin.
        self.assertIsNotNone(halved_at, "no frame at half a day a step to judge")

        # Between frames the loop waits up to 1/60 s for events, and wakes early only for
        # one: however fast or slow the machine, from the moment Down was typed it can have
        # drawn no more than 60 frames a second, plus one for each of the few events since
        # (Down's press and release, the focus, Escape). A loop that never waits draws as
        # fast as the driver can, hundreds a second on a display without vsync.
        drawn = len(self.frames) - halved_at + 1
        self.assertLessEqual(drawn, 60 * self.seconds_halved + 8,
                             f"{drawn} frames in {self.seconds_halved:.2f} s: the frame loop "
                             "must wait for events between frames")


if __name__ == "__main__":
    unittest.main()
