#!/usr/bin/env bash
# The Middlebury dino ring (shared data) through the orientation tool, as a
# user runs it (focal length estimated): the photographs leave the focal
# length loose, and the summary says so with its standard deviation, which
# must be more than 1 % of it; it names every photograph the tool did not
# orient with its reason. Incremental and global.
#   orient-dino.sh VESK_ORIENT SHARED_DATA
# VESK_SHARED_DATA, when set, names the shared data instead; exit status 77
# (skipped) when the ring is not there.
set -euo pipefail
tool="$1" ring="${VESK_SHARED_DATA:-$2}/middlebury/dinoSparseRing"
[ -r "$ring/dinoSR_par.txt" ] || { echo "no dino ring in $ring"; exit 77; }
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
failed=0
for mode in incremental global; do
  flags=(--threads 4)
  [ "$mode" = incremental ] || flags+=(--global)
  status=0
  "$tool" "$ring" "$out/$mode" "${flags[@]}" > "$out/$mode.stdout" || status=$?
  [ "$status" -eq 0 ] || [ "$status" -eq 3 ] || { cat "$out/$mode.stdout"; exit "$status"; }
  /usr/bin/python3 - "$ring/dinoSR_par.txt" "$out/$mode/cameras.txt" "$out/$mode.stdout" "$mode" <<'PY' || failed=1
import re
import shlex
import sys

truth_file, cameras_file, stdout_file, mode = sys.argv[1:5]
true_focal = float(open(truth_file).read().splitlines()[1].split()[1])
summary = next(line for line in open(stdout_file) if line.startswith("Orientation: success"))
unoriented, focal = [], None
for line in open(cameras_file):
    if line.startswith("#") or not line.strip():
        continue
    f = shlex.split(line)
    if f[1] == "1":
        focal = float(f[14])
    else:
        unoriented.append(f[0])
failures = []
note = re.search(r"focal length kept: [^;]*standard deviation (\d+) px, ([\d.]+) % of ([\d.]+) px", summary)
print(f"[{mode}] focal {focal:.1f} px (true {true_focal:.1f} px, {100 * (focal / true_focal - 1):+.1f} %); "
      f"{'noted: ' + note.group(0) if note else 'no note of the focal length'}")
if not note:
    failures.append("the summary does not say that the focal length is loose")
elif float(note.group(2)) <= 1.0 or abs(float(note.group(3)) - focal) > 0.1:
    failures.append(f"the note does not fit the focal length {focal:.1f} px: {note.group(0)}")
# Each reason is one clause of the summary: "NAME[, NAME...] not oriented:
# ..." or "NAME left out: ...".
clauses = [c.split(" [")[0] for c in summary.rstrip().split("; ")]
for name in unoriented:
    reason = next((c for c in clauses if re.match(r"(.+, )?" + re.escape(name) + r"(, .+)? (not oriented|left out): ", c)),
                  None)
    if reason:
        print(f"[{mode}] {name}: {reason}")
    else:
        failures.append(f"{name} is not oriented and the summary gives no reason")
for f in failures:
    print(f"FAIL [{mode}]:", f)
sys.exit(1 if failures else 0)
PY
done
exit "$failed"
