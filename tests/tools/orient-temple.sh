#!/usr/bin/env bash
# The Middlebury temple ring (shared data) through the orientation tool, as a
# user runs it (focal length estimated, calibration refined): every camera
# it keeps lies within 1 % of the span of the kept cameras' true centres
# after a similarity alignment, and every photograph it does not orient is
# named. Two runs: the whole ring, and the ring without view 8, where view
# 7 at the end of the remaining arc cannot be placed that well and is left
# out with its reason.
#   orient-temple.sh VESK_ORIENT SHARED_DATA
# VESK_SHARED_DATA, when set, names the shared data instead; exit status 77
# (skipped) when the ring is not there.
set -euo pipefail
tool="$1" ring="${VESK_SHARED_DATA:-$2}/middlebury/templeSparseRing"
[ -r "$ring/templeSR_par.txt" ] || { echo "no temple ring in $ring"; exit 77; }
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
mkdir "$out/without8"
for f in "$ring"/templeSR*.png; do
  [ "$(basename "$f")" = templeSR0008.png ] || ln -s "$f" "$out/without8/"
done
failed=0
# judge NAME FOLDER MIN_KEPT MAX_MEDIAN_M LEFT_OUT...
judge() {
  local name="$1" photos="$2" kept="$3" median="$4"; shift 4
  local status=0
  "$tool" "$photos" "$out/$name" --threads 4 > "$out/$name.stdout" || status=$?
  [ "$status" -eq 0 ] || [ "$status" -eq 3 ] || { cat "$out/$name.stdout"; exit "$status"; }
  /usr/bin/python3 - "$ring/templeSR_par.txt" "$out/$name/cameras.txt" "$out/$name.stdout" "$name" "$kept" \
    "$median" "$@" <<'PY' || failed=1
import shlex
import sys

import numpy as np

truth_file, cameras_file, stdout_file, name = sys.argv[1:5]
min_kept, max_median, left_out = int(sys.argv[5]), float(sys.argv[6]), sys.argv[7:]
truth = {}
for line in open(truth_file).read().splitlines()[1:]:
    f = line.split()
    if len(f) == 22:
        v = np.array(f[1:], dtype=float)
        R, t = v[9:18].reshape(3, 3), v[18:21]
        truth[f[0]] = -R.T @ t
ours, unoriented = {}, []
for line in open(cameras_file):
    if line.startswith('#') or not line.strip():
        continue
    f = shlex.split(line)
    if f[1] == '1':
        ours[f[0]] = np.array(f[11:14], dtype=float)
    else:
        unoriented.append(f[0])
text = open(stdout_file).read()
failures = []
names = sorted(ours)
# Similarity from our centres to the true ones (least squares).
A = np.array([ours[n] for n in names])
B = np.array([truth[n] for n in names])
a, b = A - A.mean(0), B - B.mean(0)
U, S, Vt = np.linalg.svd(b.T @ a)
D = np.diag([1.0, 1.0, np.sign(np.linalg.det(U @ Vt))])
R = U @ D @ Vt
s = np.trace(np.diag(S) @ D) / (a ** 2).sum()
errors = {n: np.linalg.norm(s * R @ (ours[n] - A.mean(0)) + B.mean(0) - truth[n]) for n in names}
span = max(np.linalg.norm(p - q) for p in B for q in B)
median = float(np.median(list(errors.values())))
print(f"[{name}] {len(names)} oriented; median centre error {1000 * median:.2f} mm, "
      f"worst {1000 * max(errors.values()):.2f} mm; 1 % of the kept cameras' span {10 * span:.2f} mm")
if len(names) < min_kept:
    failures.append(f"only {len(names)} cameras oriented")
for n in names:
    if errors[n] > 0.01 * span:
        failures.append(f"{n} kept {1000 * errors[n]:.1f} mm from its true centre")
if median > max_median:
    failures.append(f"median centre error {1000 * median:.2f} mm")
for n in unoriented:
    if n not in text:
        failures.append(f"{n} is not oriented and not named")
for n in left_out:
    if n in ours or f"{n} left out: 2 standard deviations of its centre" not in text:
        failures.append(f"{n} is not left out for its centre's deviation")
for f in failures:
    print(f"FAIL [{name}]:", f)
sys.exit(1 if failures else 0)
PY
}
# Measured: the whole ring 13 kept, median 3.3 mm, worst 7.0 mm (COLMAP 3.8:
# 13, 1.7 mm, 6.9 mm); without view 8, 6 kept (view 7, kept, was 11.2 mm
# off: more than 1 % of the span), median 2.7 mm.
judge ring "$ring" 13 0.004
judge without8 "$out/without8" 6 0.004 templeSR0007.png
exit "$failed"
