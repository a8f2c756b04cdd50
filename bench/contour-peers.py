#!/usr/bin/python3
"""Contours of a terrain beside gdal_contour.

    bench/contour-peers.py BUILD_DIR [WORK_DIR] [--side SIDE] [--step STEP]
                           [--threads T] [--cpus LIST]

One elevation GeoTIFF of SIDE x SIDE float samples (4000 by default; 1 m
cells at a UTM easting and northing; hills, valleys and ripples between
about 100 and 400 m) contoured every STEP metres (5 by default): ours is
bench/dem_contour_tool (read, cut, DXF written), the peer gdal_contour
writing DXF (our format; DXF holds no attribute, so the level is the lines'
z, -3d), an ESRI shapefile and a GeoPackage. gdal_contour contours on one
thread whatever T: the figures say so. Each side runs in its own
process with OMP_NUM_THREADS=T (1 by default) pinned to the same T cores
(--cpus, else the first T this process may use), so that our writer
thread shares them; wall times are medians of three runs, the sides in
turn, printed as ours / side, and the lines of every output are read back
through OGR to show they are the same lines, with their vertex counts and
the files' sizes beside the times: the sides do not write the same number
of vertices for the same lines, and a shapefile or GeoPackage is not a DXF,
so the like-for-like ratio is ours against gdal_contour's DXF, printed last
with both sizes.
"""
import argparse
import os
import statistics
import sys

import numpy as np
from osgeo import gdal, ogr

import peer_runs
from peer_runs import say

RUNS = 3
gdal.UseExceptions()


def terrain(path, side):
    y, x = np.mgrid[0:side, 0:side].astype(np.float64)
    s = 2 * np.pi / side
    z = (250 + 90 * np.sin(3 * s * x) * np.cos(2 * s * y) + 40 * np.sin(11 * s * x + 7 * s * y)
         + 8 * np.cos(37 * s * x) * np.sin(29 * s * y))
    driver = gdal.GetDriverByName("GTiff")
    ds = driver.Create(path, side, side, 1, gdal.GDT_Float32, options=["TILED=NO"])
    ds.SetGeoTransform((500000.0, 1.0, 0.0, 3720000.0 + side, 0.0, -1.0))
    srs = gdal.osr.SpatialReference()
    srs.ImportFromEPSG(32611)
    ds.SetProjection(srs.ExportToWkt())
    ds.GetRasterBand(1).WriteArray(z.astype(np.float32))
    ds.FlushCache()
    ds = None


def lines_of(path):
    ds = ogr.Open(path)
    count, points, length = 0, 0, 0.0
    for layer in ds:
        for feature in layer:
            g = feature.GetGeometryRef()
            parts = [g] if g.GetGeometryCount() == 0 else [g.GetGeometryRef(i) for i in range(g.GetGeometryCount())]
            for part in parts:
                count += 1
                points += part.GetPointCount()
                length += part.Length()
    return count, points, length


def size_of(path):
    """The bytes of the output, every file of a shapefile's set."""
    suffixes = (".shp", ".shx", ".dbf", ".prj", ".cpg") if path.endswith(".shp") else (os.path.splitext(path)[1],)
    return sum(os.path.getsize(os.path.splitext(path)[0] + x) for x in suffixes
               if os.path.exists(os.path.splitext(path)[0] + x))


def remove(path):
    suffixes = (".shp", ".shx", ".dbf", ".prj", ".cpg") if path.endswith(".shp") else (os.path.splitext(path)[1],)
    for suffix in suffixes:
        base = os.path.splitext(path)[0] + suffix
        if os.path.exists(base):
            os.remove(base)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("build")
    ap.add_argument("work", nargs="?")
    ap.add_argument("--side", type=int, default=4000)
    ap.add_argument("--step", type=float, default=5.0)
    peer_runs.add_options(ap)
    args = peer_runs.resolve(ap.parse_args())
    tool = os.path.join(args.build, "bench", "dem_contour_tool")
    if not os.path.isfile(tool):
        sys.exit("contour-peers: %s has no bench/dem_contour_tool: build the target first" % args.build)
    work = peer_runs.make_work("contour-peers", args.work)
    side, step = args.side, args.step
    dem = os.path.join(work, "terrain.tif")
    say("terrain %d x %d in %s" % (side, side, dem))
    terrain(dem, side)

    outputs = {"ours (DXF)": os.path.join(work, "ours.dxf"),
               "gdal_contour (DXF)": os.path.join(work, "peer.dxf"),
               "gdal_contour (shapefile)": os.path.join(work, "peer.shp"),
               "gdal_contour (GeoPackage)": os.path.join(work, "peer.gpkg")}
    phases = {}

    def side_of(name, path):
        def once():
            remove(path)
            if name.startswith("ours"):
                seconds, printed = peer_runs.timed([tool, dem, str(step), path], args.threads, args.cpus)
                for line in printed.splitlines():
                    key, _, value = line.partition(" ")
                    if key.endswith("_seconds"):
                        phases.setdefault(key[:-len("_seconds")], []).append(float(value))
                return seconds
            fmt = {".shp": "ESRI Shapefile", ".gpkg": "GPKG", ".dxf": "DXF"}[os.path.splitext(path)[1]]
            level = ["-3d"] if fmt == "DXF" else ["-a", "elev"]
            command = ["gdal_contour", "-q"] + level + ["-i", str(step), "-f", fmt, dem, path]
            return peer_runs.timed(command, args.threads, args.cpus, dict(os.environ, GDAL_NUM_THREADS=str(args.threads)))[0]
        return once

    times = peer_runs.alternate({name: side_of(name, path) for name, path in outputs.items()}, RUNS)

    print("contours every %g m of a %d x %d terrain, %s, medians of %d alternating runs" %
          (step, side, side, peer_runs.setting(args), RUNS))
    print("gdal_contour contours on one thread (GDAL_NUM_THREADS=%d is set, its contouring takes no more); "
          "ours on %d" % (args.threads, args.threads))
    print("| side | wall s | lines | vertices | length m | file MB | ours / side |")
    print("|---|---|---|---|---|---|---|")
    ours = statistics.median(times["ours (DXF)"])
    figures = {}
    for name, path in outputs.items():
        count, points, length = lines_of(path)
        wall = statistics.median(times[name])
        figures[name] = (wall, points, size_of(path))
        print("| %s | %.3f | %d | %d | %.1f | %.1f | %.2f |" % (name, wall, count, points, length,
                                                              figures[name][2] / 1e6, peer_runs.ratio(ours, wall)))
    (wall, points, size), (peer_wall, peer_points, peer_size) = figures["ours (DXF)"], figures["gdal_contour (DXF)"]
    print("like for like, DXF to DXF: ours / gdal_contour %.2f (ours %d vertices in %.1f MB, gdal_contour %d in "
          "%.1f MB)" % (peer_runs.ratio(wall, peer_wall), points, size / 1e6, peer_points, peer_size / 1e6))
    # The tool's own phases: the levels are written beside the cut; write is
    # what was left once it ended, close the sync and the rename.
    print("ours, medians: " + ", ".join("%s %.3f s" % (key, statistics.median(values))
                                        for key, values in phases.items()))


if __name__ == "__main__":
    main()
