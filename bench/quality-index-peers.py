#!/usr/bin/python3
"""The image quality index beside OpenCV's pyramid of Laplacians.

    bench/quality-index-peers.py BUILD_DIR SCENE_FOLDER [--threads T] [--runs R]

SCENE_FOLDER is the full-size object ring (24 photos of 3072 x 2048):
    tools/scenes/render-scene object_ring --size full --photos-tool BUILD_DIR/tools/scenes/vesk-scene-photos
Ours: every photo read and scored (processImages: the picture, its EXIF
factor, the blur measure); OpenCV: every photo read (cv::imread), turned grey
and into floats, and its three-level pyramid of Laplacians built (pyrDown,
Laplacian). Both on T threads (4 by default), one photo per task, each run
in a process of its own, R times (5 by default), alternating; the times are
the medians, the peak resident size the largest. Goal: at most 1.0x OpenCV.
"""
import argparse
import os
import statistics
import sys

from peer_runs import run

MB = 1024 ** 2


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("scene")
    ap.add_argument("--threads", type=int, default=4)
    ap.add_argument("--runs", type=int, default=5)
    args = ap.parse_args()
    tool = os.path.join(args.build, "bench", "quality_index_bench")
    cmd = [tool, None, args.scene, "--threads", str(args.threads)]

    sides = {"ours": [], "opencv": []}
    for i in range(args.runs):
        # Alternate which side goes first, so that neither always follows the other.
        order = ("ours", "opencv") if i % 2 == 0 else ("opencv", "ours")
        for side in order:
            cmd[1] = side
            sides[side].append(run(cmd, args.threads))

    def med(side, key):
        return statistics.median(r[key] for r in sides[side])

    photos = int(sides["ours"][0]["photos"])
    print(f"{photos} photos, {args.threads} threads, median of {args.runs} alternating runs")
    print("| program | step | time | CPU time | peak memory | runs (s) |")
    print("|---|---|---|---|---|---|")
    steps = {"ours": "read, EXIF factor, blur measure", "opencv": "imread, grey, float, 3 x (pyrDown, Laplacian)"}
    for side in ("ours", "opencv"):
        runs = " ".join(f"{r['seconds']:.2f}" for r in sides[side])
        peak = max(r["peak_bytes"] for r in sides[side])
        print(f"| {'ours' if side == 'ours' else 'OpenCV'} | {steps[side]} | {med(side, 'seconds'):.3f} s "
              f"| {med(side, 'cpu_seconds'):.2f} s | {peak / MB:.0f} MB | {runs} |")
    scores = {r["checksum"] for r in sides["ours"]}
    if len(scores) != 1:
        print(f"scores differ between runs: {sorted(scores)}", file=sys.stderr)
        sys.exit(1)
    ratio = med("ours", "seconds") / med("opencv", "seconds")
    print(f"sum of the scores: {scores.pop():.9g}")
    print(f"time: {ratio:.2f}x OpenCV (goal at most 1.0x): {'met' if ratio <= 1.0 else 'NOT met'}")


if __name__ == "__main__":
    main()
