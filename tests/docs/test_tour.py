"""The tour's three changes, made as a learner makes them: each patch beside the tour is
applied to a copy of this tree, which is built (warnings as errors) and run. The picture of
the changed program is then checked as the scene test checks the bodies: each body's colour
inside its projected outline, every pixel of a body's colour inside an outline of that colour,
with the change's own geometry. A tour whose patch no longer applies, no longer builds or no
longer draws what it says fails here.

The program starts at day 0 and moves one day a frame; the test pauses it at whatever day it
has reached, and finds that day from the picture: the day whose positions best fit the
centres of the bodies' colours. Only then does it judge the picture, against every body at
that day.

KELVORA_TOUR_PICTURES=DIR saves each change's picture there as a PNG (the tour's pictures).
"""

import math
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "e2e"))
import kelvora_harness as h  # noqa: E402

SOURCE = os.environ.get("KELVORA_SOURCE",
                        os.path.normpath(os.path.join(os.path.dirname(__file__), "..", "..")))
TOUR = os.path.join(SOURCE, "docs", "tour")
PICTURES = os.environ.get("KELVORA_TOUR_PICTURES")

WIDTH, HEIGHT = 800, 600
# The model's periods in days; positions repeat after all of them together.
PLANET_YEAR, OUTER_YEAR = 365.0, 500.0
DAYS_TO_SEARCH = 36500  # the least common multiple of the two years
CYAN = (0, 204, 204)


def turn_y(v, a):
    """A right-handed turn about y: +z turns towards +x."""
    x, y, z = v
    return (x * math.cos(a) + z * math.sin(a), y, -x * math.sin(a) + z * math.cos(a))


def add(a, b):
    return tuple(p + q for p, q in zip(a, b))


def system(day, outer_direction=1, third_moon=False):
    """(name, centre, radius, colour) of every body at a whole day, from the geometry the
    scene is made of: orbit radii, periods and sizes."""
    planet_day, outer_day = day % PLANET_YEAR, day % OUTER_YEAR
    planet = turn_y((0, 0, 6), 2 * math.pi * planet_day / PLANET_YEAR)
    grey = 2 * math.pi * 12 * planet_day / PLANET_YEAR
    sun = 2 * math.pi * planet_day / 25
    half = 0.4 * math.sqrt(0.5)
    bodies = [
        ("first sun", turn_y((0, 0, 1.2), sun), 1.0, h.SUN),
        ("second sun", turn_y((0, 0, 1.2), sun + math.pi), 1.0, h.SUN),
        ("planet", planet, 0.75, h.PLANET),
        ("grey moon", add(planet, turn_y((0, 0, 1), grey)), 0.4, h.GREY_MOON),
        ("marker", add(planet, turn_y((0, -half, 1 + half), grey)), 0.05, h.MARKER),
        ("green moon", add(planet, turn_y((0, 0, 1.6), -2 * grey)), 0.15, h.GREEN_MOON),
        ("outer planet", turn_y((0, 0, 7.5), outer_direction * 2 * math.pi * outer_day / OUTER_YEAR),
         0.6, h.OUTER_PLANET),
    ]
    if third_moon:
        bodies.append(("third moon",
                       add(planet, turn_y((0, 0, 2.2), 2 * math.pi * 6 * planet_day / PLANET_YEAR)),
                       0.2, CYAN))
    return bodies


def project(centre, radius, tilt):
    """Where a sphere lands in the 800 x 600 window, in pixels from the top left, and its
    radius there: the camera 30 units back and turned by tilt about x, the near plane 22
    units away showing x in [-8, 8] and y in [-6, 6]."""
    x, y, z = centre
    c, s = math.cos(tilt), math.sin(tilt)
    up = y * c - z * s
    depth = 30.0 - (y * s + z * c)
    px = (22.0 / 8.0 * x / depth + 1.0) * WIDTH / 2
    py = (1.0 - 22.0 / 6.0 * up / depth) * HEIGHT / 2
    return px, py, radius * 22.0 / 8.0 / depth * WIDTH / 2


class Change:
    """One of the tour's changes: its patch, and the scene it must draw."""

    def __init__(self, name, patch, tilt=0.25, checked="", **scene):
        self.name, self.patch, self.tilt, self.checked, self.scene = (
            name, patch, tilt, checked, scene)

    def bodies(self, day):
        return [(name, *project(centre, radius, self.tilt), colour)
                for name, centre, radius, colour in system(day, **self.scene)]


CHANGES = [
    Change("third_moon", "third-moon.patch", checked="third moon", third_moon=True),
    Change("outer_planet_backwards", "outer-planet-backwards.patch", checked="outer planet",
           outer_direction=-1),
    Change("camera_above", "camera-above.patch", tilt=math.pi / 2, checked="outer planet"),
]

# The bodies whose colour is theirs alone, whose centres say which day it is.
UNIQUE = {h.PLANET, h.GREY_MOON, h.GREEN_MOON, h.OUTER_PLANET, CYAN}
MARGIN = 2.0  # pixels, as the scene test allows
MOONS = {"grey moon", "green moon", "third moon"}


def copy_tree(destination):
    """The files of this checkout as they stand (git's, added ones included), else every
    file but the build folders."""
    listed = subprocess.run(["git", "-C", SOURCE, "ls-files", "-z", "--cached", "--others",
                             "--exclude-standard"], capture_output=True, check=False)
    if listed.returncode == 0:
        for name in listed.stdout.decode().split("\0"):
            source = os.path.join(SOURCE, name)
            if name and os.path.isfile(source):
                os.makedirs(os.path.dirname(os.path.join(destination, name)), exist_ok=True)
                shutil.copy2(source, os.path.join(destination, name))
    else:
        shutil.copytree(SOURCE, destination, dirs_exist_ok=True,
                        ignore=shutil.ignore_patterns("build", ".git"))


def run(command, cwd, step):
    done = subprocess.run(command, cwd=cwd, stdin=subprocess.DEVNULL, capture_output=True,
                          check=False)
    if done.returncode != 0:
        raise AssertionError(f"{step} failed ({' '.join(command)}):\n"
                             f"{done.stdout.decode(errors='replace')}"
                             f"{done.stderr.decode(errors='replace')}")


def centroids(shot):
    found = {}
    for colour in UNIQUE:
        centre = shot.centroid_of(colour)
        if centre is not None:
            found[colour] = (centre[0] + 0.5, centre[1] + 0.5)
    return found


def likeliest_day(change, shot):
    """The day whose positions best fit the centres of the colours seen, and its misfit."""
    seen = centroids(shot)
    best = None
    for day in range(DAYS_TO_SEARCH):
        misfit = 0.0
        for _, x, y, _, colour in change.bodies(day):
            if colour in seen:
                misfit += math.hypot(x - seen[colour][0], y - seen[colour][1])
        if best is None or misfit < best[1]:
            best = (day, misfit)
    return best


def overlaps_another(body, bodies):
    _, x, y, r, _ = body
    return any(other is not body and math.hypot(x - other[1], y - other[2]) < r + other[3] + 2 * MARGIN
               for other in bodies)


def misplaced(shot, bodies):
    """What in the picture the bodies do not explain: a pixel of a body's colour outside
    every outline of that colour, or a body that stands clear of the others with none of
    its colour inside its outline. An empty list when the picture is right."""
    faults = []
    inside = [0] * len(bodies)
    for colour in {b[4] for b in bodies}:
        mine = [i for i, b in enumerate(bodies) if b[4] == colour]
        for px, py in shot.points_of(colour):
            cx, cy = px + 0.5, py + 0.5
            hits = [i for i in mine
                    if math.hypot(cx - bodies[i][1], cy - bodies[i][2]) <= bodies[i][3] + MARGIN]
            for i in hits:
                inside[i] += 1
            if not hits:
                faults.append(f"a pixel of the {bodies[mine[0]][0]}'s colour at ({px}, {py}), "
                              f"outside every outline of that colour")
                break
    for i, body in enumerate(bodies):
        # The marker is a pixel or two that multisampling may blend; a moon that overlaps
        # another body may be hidden behind its lines. Neither is sure to show.
        excused = body[0] == "marker" or (body[0] in MOONS and overlaps_another(body, bodies))
        if inside[i] == 0 and not excused:
            faults.append(f"the {body[0]} is missing near ({body[1]:.0f}, {body[2]:.0f}), "
                          f"radius {body[3]:.1f}")
    return faults


class TourTest(unittest.TestCase):
    def check(self, change):
        work = tempfile.mkdtemp(prefix="kelvora-tour-")
        self.addCleanup(shutil.rmtree, work, True)
        tree = os.path.join(work, "kelvora")
        copy_tree(tree)
        patch = os.path.join(TOUR, change.patch)
        run(["patch", "-p1", "--forward", "--batch", "--no-backup-if-mismatch", "-i", patch],
            tree, f"applying {change.patch}")
        build = os.path.join(work, "build")
        run(["cmake", "-S", tree, "-B", build, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
             "-DBUILD_TESTING=OFF", "-DKELVORA_BUILD_BENCH=OFF",
             "-DKELVORA_WARNINGS_AS_ERRORS=ON"], work, f"configuring the tree with {change.patch}")
        run(["cmake", "--build", build, "--target", "kelvora"], work,
            f"building the tree with {change.patch}")

        x = h.XServer()
        self.addCleanup(x.stop)
        demo = h.Demo(x, command=[os.path.join(build, "kelvora")])
        self.addCleanup(demo.close)
        # Paused, then a year and a half on in one step, where the planets stand apart.
        demo.key("r")
        demo.frames_drawn()
        demo.leap()
        shot = demo.shown()
        self.assertEqual((shot.width, shot.height), (WIDTH, HEIGHT), "the window's size")
        # Single steps until the body the change is about stands clear of the others, so
        # that nothing can hide it.
        for _ in range(40):
            day, misfit = likeliest_day(change, shot)
            bodies = change.bodies(day)
            subject = next(b for b in bodies if b[0] == change.checked)
            if not overlaps_another(subject, bodies):
                break
            demo.key("s")
            shot = demo.next_picture(shot)
        else:
            self.fail(f"in 40 steps the {change.checked} never stood clear of the others")
        faults = misplaced(shot, bodies)
        if PICTURES:
            os.makedirs(PICTURES, exist_ok=True)
            x.run("import", "-window", demo.window, "-depth", "8", "-strip",
                  os.path.join(PICTURES, change.patch.replace(".patch", ".png")))
        self.assertFalse(faults, f"the picture with {change.patch}, taken as day {day} (the "
                         f"colours' centres {misfit:.1f} pixels in all from that day's): "
                         + "; ".join(faults))
        self.assertEqual(demo.quit(), 0, "Escape must end the changed program with status 0")
        self.assertEqual(demo.stderr(), "")


def _test(change):
    return lambda self: self.check(change)


for _change in CHANGES:
    setattr(TourTest, f"test_{_change.name}", _test(_change))

if __name__ == "__main__":
    unittest.main()
