#!/usr/bin/env bash
# Incremental orientation of the synthetic aerial block beside COLMAP's
# mapper on the same keypoints and matches. Our side runs in
# incremental_bench; its exported keypoints and pairwise matches are put
# into a COLMAP database (known pinhole camera), verified by
# matches_importer and oriented by mapper. Installs COLMAP from Debian when
# it is missing; it is never part of the build. Prints seconds and accuracy
# after a similarity alignment to the truth for both.
#   [VESK_BENCH_THREADS=8] bench/run-colmap-mapper.sh [cameras] [tracks]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cameras=${1:-200}
tracks=${2:-100000}
# Threads of both sides (COLMAP's verification and mapper, our OpenMP).
threads=${VESK_BENCH_THREADS:-8}
export OMP_NUM_THREADS=$threads
tool="$here/build/bench/incremental_bench"
if ! command -v colmap >/dev/null; then
  apt-get install -y colmap >/dev/null
fi
if ! /usr/bin/python3 -c "import numpy" 2>/dev/null; then
  apt-get install -y python3-numpy >/dev/null
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/images" "$work/sparse"
"$tool" "$work" "$cameras" "$tracks"

colmap database_creator --database_path "$work/db.db" >/dev/null
/usr/bin/python3 "$here/bench/colmap_database.py" import "$work"
start=$(date +%s.%N)
colmap matches_importer --database_path "$work/db.db" --match_list_path "$work/matches.txt" --match_type raw \
  --SiftMatching.use_gpu 0 --SiftMatching.num_threads "$threads" >"$work/verify.log" 2>&1
mid=$(date +%s.%N)
colmap mapper --database_path "$work/db.db" --image_path "$work/images" --output_path "$work/sparse" \
  --Mapper.num_threads "$threads" --Mapper.ba_refine_focal_length 0 --Mapper.ba_refine_principal_point 0 \
  --Mapper.ba_refine_extra_params 0 >"$work/mapper.log" 2>&1
end=$(date +%s.%N)
model=$(ls -d "$work"/sparse/* | head -n 1)
colmap model_converter --input_path "$model" --output_path "$work" --output_type TXT >/dev/null
echo "colmap: verification $(echo "$mid - $start" | bc -l | cut -c1-6) s, mapper $(echo "$end - $mid" | bc -l | cut -c1-6) s"
/usr/bin/python3 "$here/bench/colmap_database.py" compare "$work"
