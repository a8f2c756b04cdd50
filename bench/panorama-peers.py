#!/usr/bin/python3
"""The panorama decomposition beside ffmpeg's v360 filter.

    bench/panorama-peers.py BUILD_DIR [WORK_DIR] [--megapixels M] [--threads T]

One 2:1 equirectangular JPEG of M megapixels (100 by default, made by
bench/panorama_tool). Ours: the utility's job (decoding, six 90-degree views
of a quarter of the width, JPEG files); ffmpeg: one run decoding the same
file, splitting it six ways into v360 flat views of the same size and
directions (bilinear) and writing six JPEG files. Each in a process of its
own with T threads (8 by default), three times, interleaved; medians of the
wall times, the largest peak resident size (GNU time for ffmpeg). Goal: at
most 1.0x ffmpeg's time and peak memory.
"""
import argparse
import math
import os
import statistics
import subprocess
import tempfile
import time

from peer_runs import run

RUNS = 3
GB = 1024 ** 3
VIEWS = [("front", 0, 0), ("right", 90, 0), ("back", 180, 0), ("left", -90, 0), ("top", 0, 90), ("down", 0, -90)]


def ffmpeg(pano, folder, size, threads):
    graph = f"[0:v]split=6" + "".join(f"[s{i}]" for i in range(6)) + ";"
    graph += ";".join(f"[s{i}]v360=input=e:output=flat:h_fov=90:v_fov=90:w={size}:h={size}:interp=linear:"
                      f"yaw={yaw}:pitch={pitch}[o{i}]" for i, (_, yaw, pitch) in enumerate(VIEWS))
    cmd = ["/usr/bin/time", "-f", "peak_kb %M", "ffmpeg", "-y", "-loglevel", "error", "-threads", str(threads),
           "-filter_threads", str(threads), "-i", pano, "-filter_complex", graph]
    for i, (name, _, _) in enumerate(VIEWS):
        cmd += ["-map", f"[o{i}]", "-frames:v", "1", "-q:v", "3", os.path.join(folder, f"ffmpeg_{name}.jpg")]
    start = time.perf_counter()
    out = subprocess.run(cmd, check=True, capture_output=True, text=True)
    seconds = time.perf_counter() - start
    peak = [float(l.split()[1]) for l in out.stderr.splitlines() if l.startswith("peak_kb")][-1] * 1024
    return {"seconds": seconds, "peak_bytes": peak}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("work", nargs="?")
    ap.add_argument("--megapixels", type=float, default=100)
    ap.add_argument("--threads", type=int, default=8)
    args = ap.parse_args()
    work = args.work or tempfile.mkdtemp(prefix="vesk_panorama_")
    os.makedirs(work, exist_ok=True)
    tool = os.path.join(args.build, "bench", "panorama_tool")
    height = int(math.sqrt(args.megapixels * 1e6 / 2))
    width = 2 * height
    pano = os.path.join(work, f"pano-{width}x{height}.jpg")
    if not os.path.exists(pano):
        subprocess.run([tool, "make", str(width), str(height), pano], check=True)

    ours, peers = [], []
    for _ in range(RUNS):
        start = time.perf_counter()
        ours.append(run([tool, "decompose", pano, work], args.threads))
        ours[-1]["wall"] = time.perf_counter() - start
        peers.append(ffmpeg(pano, work, width // 4, args.threads))

    def med(rows, key):
        return statistics.median(r[key] for r in rows)

    t_ours, t_ff = med(ours, "wall"), med(peers, "seconds")
    m_ours = max(r["peak_bytes"] for r in ours)
    m_ff = max(r["peak_bytes"] for r in peers)
    print(f"{width} x {height} panorama, six {width // 4} x {width // 4} views, {args.threads} threads, "
          f"median of {RUNS} runs")
    print("| program | time (wall) | peak memory |")
    print("|---|---|---|")
    print(f"| ours | {t_ours:.2f} s (job {med(ours, 'seconds'):.2f} s) | {m_ours / GB:.2f} GB |")
    print(f"| ffmpeg v360 | {t_ff:.2f} s | {m_ff / GB:.2f} GB |")
    print(f"time: {t_ours / t_ff:.2f}x ffmpeg, peak memory: {m_ours / m_ff:.2f}x (goals at most 1.0x)")
    print(f"work folder: {work}")


if __name__ == "__main__":
    main()
