"""Takes the docs' pictures of the real program. Usage: screenshot.py KELVORA_BINARY OUT_DIR"""

import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "e2e"))
import kelvora_harness  # noqa: E402


def save(demo, path):
    demo.x.run("import", "-window", demo.window, "-depth", "8", "-strip", path)
    print(f"wrote {path}")


def main(binary, out):
    kelvora_harness.KELVORA_BIN = os.path.abspath(binary)
    x = kelvora_harness.XServer(1024, 768)
    demo = kelvora_harness.Demo(x)
    try:
        # Pause, then move on to a day when the planet and the outer planet stand apart and
        # the grey moon shows its marker.
        demo.key("r")
        demo.frames_drawn()
        demo.leap()
        demo.step_until_every_body_shows()
        save(demo, os.path.join(out, "kelvora.png"))

        # A few seconds of the orbits at half a day a frame, a frame grabbed every 80 ms.
        demo.key("Down", "r")
        with tempfile.TemporaryDirectory() as frames:
            names = []
            for i in range(45):
                name = os.path.join(frames, f"{i:03d}.png")
                demo.x.run("import", "-window", demo.window, "-depth", "8", name)
                names.append(name)
                time.sleep(0.08)
            gif = os.path.join(out, "kelvora.gif")
            subprocess.run(["convert", "-delay", "8", "-loop", "0", *names, "-resize", "50%",
                            "-layers", "Optimize", gif], check=True)
            print(f"wrote {gif}")

        demo.key("r", "c")
        demo.frames_drawn()
        demo.step_until_every_body_shows()
        save(demo, os.path.join(out, "kelvora-culled.png"))
        demo.quit()
    finally:
        demo.close()
        x.stop()


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
