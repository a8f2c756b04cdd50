#!/usr/bin/env bash
# Side-by-side benchmark of the screened Poisson mesher: ours, colmap's
# poisson_mesher, Open3D's create_from_point_cloud_poisson and meshlab's
# screened Poisson filter, at depths 8 and 10, on 200,000 exact samples of
# the unit sphere and on the kitten scan of Debian's libcgal-demo data.
# Each run reports wall time, peak RSS and error:
#   sphere: RMS and mean radial error of the output vertices (in R);
#   kitten: mean distance from the output vertices to the input points.
# Usage: bash bench/poisson-peers.sh [build dir] [threads]   (as root)
set -euo pipefail
cd "$(dirname "$0")/.."
here="$PWD/bench"
. "$here/build-when-asked.sh"
build="${1:-build}"
threads="${2:-4}"
work=$(realpath -m "${POISSON_BENCH_DIR:-/tmp/poisson-bench}")
mkdir -p "$work"

# Peers are installed here only.
peers=(colmap meshlab python3-open3d python3-numpy libcgal-demo time xvfb xauth bc)
missing=()
for p in "${peers[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
bench_build "$build" poisson_mesher
ours="$work/poisson_mesher"
cp "$build/bench/poisson_mesher" "$ours"
py=/usr/bin/python3
export OMP_WAIT_POLICY=passive

# Inputs: the sphere as binary PLY with normals and colours (colmap wants
# colours), the kitten as PLY and XYZ.
$py "$here/poisson_bench.py" make-sphere "$work/sphere.ply" 200000
tar xzf /usr/share/doc/libcgal-demo/data.tar.gz -C "$work" data/points_3/kitten.xyz
$py "$here/poisson_bench.py" xyz-to-ply "$work/data/points_3/kitten.xyz" "$work/kitten.ply"

cat > "$work/poisson.mlx.in" <<'MLX'
<!DOCTYPE FilterScript>
<FilterScript>
 <filter name="Surface Reconstruction: Screened Poisson">
  <Param type="RichBool" value="false" name="visibleLayer"/>
  <Param type="RichInt" value="@DEPTH@" name="depth"/>
  <Param type="RichInt" value="5" name="fullDepth"/>
  <Param type="RichInt" value="0" name="cgDepth"/>
  <Param type="RichFloat" value="1.1" name="scale"/>
  <Param type="RichFloat" value="1" name="samplesPerNode"/>
  <Param type="RichFloat" value="4" name="pointWeight"/>
  <Param type="RichInt" value="8" name="iters"/>
  <Param type="RichBool" value="false" name="confidence"/>
  <Param type="RichBool" value="false" name="preClean"/>
 </filter>
</FilterScript>
MLX

measure() { # label, output, command...
  local label=$1 out=$2
  shift 2
  rm -f "$out" "$work/time.txt"
  if ! /usr/bin/time -o "$work/time.txt" -f "%e %U %S %M" "$@" >"$work/run.log" 2>&1 || [ ! -s "$out" ]; then
    printf "%-32s failed (see %s)\n" "$label" "$work/run.log"
    return
  fi
  local wall user sys kb
  read -r wall user sys kb < <(tail -1 "$work/time.txt")
  local err
  err=$($py "$here/poisson_bench.py" error "$out" "$input_kind" "$input_points" 2>/dev/null || echo "n/a")
  printf "%-32s %7.2f s wall %7.2f s cpu %6d MB   %s\n" "$label" "$wall" "$(echo "$user + $sys" | bc)" \
    "$((kb / 1024))" "$err"
}

# Peers leave temporary files in their working folder.
cd "$work"
for input_kind in ${POISSON_BENCH_INPUTS:-sphere kitten}; do
  if [ "$input_kind" = sphere ]; then input_points="$work/sphere.ply"; else input_points="$work/kitten.ply"; fi
  for depth in ${POISSON_BENCH_DEPTHS:-8 10}; do
    echo "== $input_kind, depth $depth"
    sed "s/@DEPTH@/$depth/" "$work/poisson.mlx.in" > "$work/poisson.mlx"
    for t in 1 "$threads"; do
      measure "ours ($t thread(s))" "$work/ours.ply" "$ours" "$input_points" "$work/ours.ply" "$depth" "$t" 4
      measure "colmap poisson_mesher ($t)" "$work/colmap.ply" env OMP_NUM_THREADS="$t" colmap poisson_mesher \
        --input_path "$input_points" --output_path "$work/colmap.ply" --PoissonMeshing.depth "$depth" \
        --PoissonMeshing.point_weight 4 --PoissonMeshing.trim 0 --PoissonMeshing.num_threads "$t"
      measure "Open3D poisson ($t)" "$work/open3d.ply" env OMP_NUM_THREADS="$t" $py "$here/poisson_bench.py" open3d \
        "$input_points" "$work/open3d.ply" "$depth" "$t"
      measure "meshlab screened Poisson ($t)" "$work/meshlab.ply" env OMP_NUM_THREADS="$t" QT_QPA_PLATFORM=offscreen \
        xvfb-run -a meshlabserver -i "$input_points" -o "$work/meshlab.ply" -s "$work/poisson.mlx"
    done
  done
done
