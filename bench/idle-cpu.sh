#!/usr/bin/env bash
# The 3-D view at rest beside meshlab and CloudCompare. Each program opens
# the same model on an Xvfb screen of its own (Mesa's llvmpipe), one after
# the other in one run: the desktop program its project, the peers the
# project's PLY/OBJ exports. Once the model shows and has settled, the CPU
# seconds of each process over 30 s of nothing happening are reported per
# second (goal for ours: at most 0.02), with the frames drawn meanwhile
# (view_peers_bench ... idle).
#   bench/idle-cpu.sh [SAMPLE_FOLDER] [HERZ_FOLDER] [BUILD_FOLDER]
# SAMPLE_FOLDER holds the sample job's project (scripts/run-batch-sample:
# sample.cvn, sample-dense.ply, sample-textured.obj; default sample-batch,
# made when missing). HERZ_FOLDER holds a batch job's project on the
# Herz-Jesus-P8 photographs with its dense cloud (herz.cvn, herz-dense.ply);
# when it is missing and the photographs are in ../shared/data, the job is
# run (orientation and dense cloud, the true calibration not given), else
# that part is skipped. RUNS (default 1) repeats each measurement.
# Prerequisites (installed with apt-get when missing): meshlab, cloudcompare,
# xdotool, xvfb, xauth.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/build-when-asked.sh"
root="$(cd "$here/.." && pwd)"
sample="$(realpath -m "${1:-$root/sample-batch}")"
herz="$(realpath -m "${2:-$root/herz-batch}")"
build="$(realpath -m "${3:-$root/build}")"
runs="${RUNS:-1}"
photos="$root/../shared/data/strecha/Herz-Jesus-P8/images"

missing=()
command -v meshlab > /dev/null || missing+=(meshlab)
command -v CloudCompare > /dev/null || missing+=(cloudcompare)
command -v xdotool > /dev/null || missing+=(xdotool)
command -v Xvfb > /dev/null || missing+=(xvfb xauth)
if [ "${#missing[@]}" -gt 0 ]; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
bench_build "$build" vesk vesk-batch view_peers_bench
vesk="$build/src/App/vesk"

if [ ! -f "$sample/sample.cvn" ]; then
  SKIP_DEPS=1 SKIP_BUILD=1 BUILD_DIR="$build" SAMPLE_OUTPUT="$sample" bash "$root/scripts/run-batch-sample"
fi
# shellcheck source=bench/herz-project.sh
. "$here/herz-project.sh"
if [ -d "$photos" ]; then
  herz_project "$herz" "$photos" "$build" MiravelStereo || echo "the Herz-Jesus job failed (see $herz/batch.log)"
fi

# No test draws with llvmpipe meanwhile (bench/view.cmake).
exec 9> /tmp/vesk-xvfb.lock
flock 9
bash "$root/tests/support/run-on-own-xvfb.sh" "$build/bench/view_peers_bench" "$sample" "$vesk" "$runs" 4 sample idle
if [ -f "$herz/herz.cvn" ] && [ -f "$herz/herz-dense.ply" ]; then
  bash "$root/tests/support/run-on-own-xvfb.sh" "$build/bench/view_peers_bench" "$herz" "$vesk" "$runs" 4 herz.cvn idle
else
  echo "no Herz-Jesus project with a dense cloud in $herz: that part is skipped"
fi
