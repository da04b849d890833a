"""Measures the demo against the floor and prints the figures as Markdown tables.

1. Whole process: the real kelvora binary and the baseline program (same window, hints, GL
   state and pacing; each frame only clears and swaps) run in turn, A B A B ..., each under a
   preloaded probe that counts frames, closes the window after a set number and reports CPU
   seconds per frame (after a warm-up), time from start to the first frame, and peak resident
   memory. Reported: the median of the pairwise ratios, with the medians of each side.
2. Micro-benchmarks: MatrixR4 against glm, and the sphere fill against memcpy.

Usage: run_bench.py BUILD_DIR [--pairs N] [--frames N]
"""

import argparse
import json
import os
import platform
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "e2e"))
from kelvora_harness import XServer  # noqa: E402


def run_probed(x, program, probe, frames, warmup):
    with tempfile.NamedTemporaryFile(prefix="kelvora-probe-", delete=False) as report:
        path = report.name
    env = x.env(LD_PRELOAD=probe, KELVORA_PROBE_FRAMES=str(frames),
                KELVORA_PROBE_WARMUP=str(warmup), KELVORA_PROBE_REPORT=path)
    start = time.monotonic()
    result = subprocess.run([program], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, timeout=frames / 10 + 120)
    if result.returncode != 0:
        raise SystemExit(f"{program} exited with {result.returncode}: {result.stderr.decode()}")
    values = {}
    with open(path) as f:
        for line in f:
            key, value = line.split()
            values[key] = float(value)
    os.unlink(path)
    if values["frames"] < frames:
        raise SystemExit(f"{program} drew only {values['frames']:.0f} frames")
    return {
        "cpu_per_frame": values["cpu_per_frame"],
        "first_frame": values["first_frame_monotonic"] - start,
        "max_rss_kib": values["max_rss_kib"],
    }


def whole_process(build, pairs, frames):
    demo = os.path.join(build, "kelvora")
    baseline = os.path.join(build, "bench", "kelvora_baseline")
    probe = os.path.join(build, "bench", "libkelvora_frame_probe.so")
    x = XServer(1280, 1024)
    try:
        runs = []
        for _ in range(pairs):
            a = run_probed(x, baseline, probe, frames, warmup=30)
            b = run_probed(x, demo, probe, frames, warmup=30)
            runs.append((a, b))
    finally:
        x.stop()
    rows = []
    for key, label, unit, scale in [("cpu_per_frame", "CPU per frame", "ms", 1e3),
                                    ("first_frame", "Start to first frame", "ms", 1e3),
                                    ("max_rss_kib", "Peak resident memory", "MiB", 1 / 1024)]:
        ratios = [b[key] / a[key] for a, b in runs]
        rows.append((label, statistics.median(b[key] for _, b in runs) * scale,
                     statistics.median(a[key] for a, _ in runs) * scale, unit,
                     statistics.median(ratios), min(ratios), max(ratios)))
    return rows


def micro(build):
    program = os.path.join(build, "bench", "kelvora_micro_bench")
    # Google Benchmark 1.8 and later read the time with its unit, and warn at a bare number,
    # which 1.7 requires; each says in its help which it wants.
    usage = subprocess.run([program, "--help"], capture_output=True, text=True).stdout
    min_time = "0.1s" if "<float>s" in usage else "0.1"
    out = subprocess.run(
        [program, "--benchmark_format=json",
         "--benchmark_repetitions=7", "--benchmark_report_aggregates_only=true",
         "--benchmark_enable_random_interleaving=true", f"--benchmark_min_time={min_time}"],
        check=True, capture_output=True, timeout=1800)
    results = {}
    for b in json.loads(out.stdout)["benchmarks"]:
        if b.get("aggregate_name") == "median":
            results[b["run_name"]] = b
    return results


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--pairs", type=int, default=5)
    parser.add_argument("--frames", type=int, default=300)
    args = parser.parse_args()
    if args.pairs < 3:
        parser.error("--pairs must be at least 3")

    cpu = platform.processor() or platform.machine()
    try:
        with open("/proc/cpuinfo") as f:
            cpu = next(line.split(":", 1)[1].strip() for line in f if line.startswith("model name"))
    except (OSError, StopIteration):
        pass
    renderer = "Mesa llvmpipe under Xvfb"
    print(f"Measured on: {cpu}, {os.cpu_count()} CPUs visible, {platform.system()} "
          f"{platform.release()}, {renderer}; {args.pairs} pairs of {args.frames} frames.\n")

    print("| Whole process (kelvora / baseline) | kelvora | baseline | ratio (median) | range |")
    print("|---|---|---|---|---|")
    for label, demo, base, unit, ratio, low, high in whole_process(args.build, args.pairs,
                                                                    args.frames):
        print(f"| {label} | {demo:.3f} {unit} | {base:.3f} {unit} | {ratio:.3f} | "
              f"{low:.3f} to {high:.3f} |")

    results = micro(args.build)
    print("\n| Matrix operation | MatrixR4 | glm (double) | ratio |")
    print("|---|---|---|---|")
    for ours, theirs, label in [("BM_MatrixR4_PostRotate", "BM_glm_rotate", "PostRotate"),
                                ("BM_MatrixR4_PostTranslate", "BM_glm_translate", "PostTranslate"),
                                ("BM_MatrixR4_PostScale", "BM_glm_scale", "PostScale"),
                                ("BM_MatrixR4_Multiply", "BM_glm_multiply", "operator*="),
                                ("BM_MatrixR4_FrameCompositions", "BM_glm_FrameCompositions",
                                 "a frame's 7 model-views + DumpToFloats")]:
        a, b = results[ours]["cpu_time"], results[theirs]["cpu_time"]
        print(f"| {label} | {a:.1f} ns | {b:.1f} ns | {a / b:.2f} |")

    print("\n| Sphere fill (slices x stacks) | FillVboAndEbo | memcpy of the same bytes | "
          "fill time / memcpy time |")
    print("|---|---|---|---|")
    for n in (10, 30, 100, 300, 1000):
        fill = results[f"BM_FillVboAndEbo/{n}"]
        copy = results[f"BM_memcpy_SameBytes/{n}"]
        print(f"| {n} x {n} | {fill['bytes_per_second'] / 1e9:.2f} GB/s | "
              f"{copy['bytes_per_second'] / 1e9:.2f} GB/s | "
              f"{fill['cpu_time'] / copy['cpu_time']:.2f} |")


if __name__ == "__main__":
    main()
