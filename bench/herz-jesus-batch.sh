#!/usr/bin/env bash
# The whole batch job (orientation, dense cloud, mesh, texture) on the
# Herz-Jesus photographs alone (Strecha, ../shared/data; DATA_FOLDER names
# another set of the same layout, castle-P19), THREADS threads
# (default 4), pinned to the cores CPUS (a taskset list, e.g. 4-7; default
# the first THREADS cores this shell may use): each phase's time and counts from the job's summary, the
# dense cloud's seconds per megapixel-view, the peak RSS, and the textured
# mesh after merging identical positions (Open3D): its components, the
# largest one's share of the triangles and its non-manifold edges and
# vertices. Ends with the goals (dense at most 0.35 s per megapixel-view
# with 8 threads, the count the goal was set for: with other counts the
# figure is printed and not judged; peak at most 3 GB, largest component at least 99.5 % with no
# non-manifold edge, the job at most 2 min), each met or not; exits 1 when
# one is not met. KEEP=FOLDER keeps the job's output (project, exports,
# batch.log) there. The build folder is only read: build vesk-batch first.
#   bench/herz-jesus-batch.sh [DATA_FOLDER] [BUILD_FOLDER]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/.." && pwd)"
. "$here/full-job-support.sh"
data="${1:-$root/../shared/data/strecha/Herz-Jesus-P8}"
build="$(cd "${2:-$root/build}" && pwd)"
threads="${THREADS:-4}"
cpus="${CPUS:-$(python3 -c "import os, sys; print(','.join(map(str, sorted(os.sched_getaffinity(0))[:int(sys.argv[1])])))" "$threads")}"
[ -d "$data/images" ] || { echo "no Herz-Jesus photographs in $data: nothing to measure"; exit 0; }
[ -x "$build/tools/batch/vesk-batch" ] || { echo "no $build/tools/batch/vesk-batch: build the target vesk-batch first"; exit 1; }
full_job_scratch
# The photographs alone (K.txt is not one).
mkdir "$work/photos"
for f in "$data"/images/*.jpg; do ln -s "$(readlink -f "$f")" "$work/photos/"; done
full_job_file "$work/run/hj.xml" "$work/photos" "$threads"
full_job_run "$work/run/hj.xml" taskset -c "$cpus"
echo "$(basename "$data"), $(nproc) CPUs, $threads threads on cores $cpus, load $(cut -d' ' -f1 /proc/loadavg), exit status $status"
grep -E '^  (phase|cameras|sparse cloud|dense cloud|mesh|textured mesh)' "$work/stdout" || true
# Megapixel-views of the dense cloud: every photograph at its full size.
mpviews=$(python3 -c "
import sys, struct
total = 0
for path in sys.argv[1:]:
    data = open(path, 'rb').read()
    i = 2
    while i < len(data):
        marker, length = data[i + 1], struct.unpack('>H', data[i + 2:i + 4])[0]
        if marker in (0xC0, 0xC1, 0xC2):
            h, w = struct.unpack('>HH', data[i + 5:i + 9])
            total += w * h
            break
        i += 2 + length
print(total / 1e6)" "$work"/photos/*.jpg)
dense=$(sed -n 's/^  phase Stereo: .* in \([0-9.]*\) s:.*/\1/p' "$work/stdout")
printf 'wall %.1f s, peak RSS %.0f MiB, dense cloud %s s for %.1f megapixel-views\n' "$wall" "$peak" "${dense:-?}" "$mpviews"
mesh="$(ls "$work"/run/*-textured.obj 2>/dev/null | head -1)"
largest=0 nonmanifold=-1
if [ -n "$mesh" ] && /usr/bin/python3 -c "import open3d" 2>/dev/null; then
  read -r components largest nonmanifold vertices < <(/usr/bin/python3 -c "
import sys, numpy, open3d
m = open3d.io.read_triangle_mesh(sys.argv[1])
m.remove_duplicated_vertices()
clusters, sizes, _ = m.cluster_connected_triangles()
sizes = numpy.asarray(sizes)
share = 100.0 * sizes.max() / max(1, len(m.triangles)) if len(sizes) else 0.0
print(len(sizes), '%.3f' % share, len(m.get_non_manifold_edges(True)), len(m.get_non_manifold_vertices()))" "$mesh")
  echo "textured mesh after merging identical positions: $components components, the largest ${largest} % of the triangles, $nonmanifold non-manifold edges, $vertices non-manifold vertices"
else
  echo "no textured mesh or no Open3D: its components are not measured"
fi
echo "goals:"
per_mpview="$(echo "${dense:-0} / $mpviews" | bc -l | xargs printf '%.2f')"
if [ "$threads" -eq 8 ]; then
  verdict "$(echo "${dense:-1e9} <= 0.35 * $mpviews" | bc -l)" "dense cloud at most 0.35 s per megapixel-view with 8 threads ($per_mpview)"
else
  echo "  dense cloud $per_mpview s per megapixel-view with $threads threads: the goal (0.35) is set for 8 threads, not judged"
fi
verdict "$(echo "$peak <= 3072" | bc -l)" "peak memory at most 3 GB"
verdict "$(echo "$largest >= 99.5 && $nonmanifold == 0" | bc -l)" "largest component at least 99.5 %, no non-manifold edge"
verdict "$(echo "$wall <= 120" | bc -l)" "the whole job at most 2 min"
[ "$status" -eq 0 ] && [ "$ok" -eq 1 ]
