#!/usr/bin/env bash
# The orientation does not depend on the photographs' order or names: the
# sample ring's views 00-07 in view order and in five others (reversed, two
# shuffled, one sorting 00, 03, 01, 02, 04, 05, 07, 06 as plain names, names
# with spaces, quotes and non-Latin letters) orient 8 of 8 every time, with
# the same cameras (SCENE: build/scenes/sample_ring-test):
#   orient-orders.sh VESK_ORIENT SCENE
set -euo pipefail
tool="$1" scene="$2"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
run=0
# orient NAME VIEW... : the views copied as NAME0, NAME1, ... in that order.
orient() {
  local prefix="$1"; shift
  run=$((run + 1))
  local photos="$out/photos-$run" result="$out/run-$run" i=0
  mkdir "$photos"
  for v in "$@"; do
    cp "$scene/images/view_$v.jpg" "$photos/$prefix$i.jpg"
    printf '%s%s.jpg\t%s\n' "$prefix" "$i" "$v" >> "$out/names-$run"
    i=$((i + 1))
  done
  # Status 3: some photographs were left out (judged below).
  local status=0
  "$tool" "$photos" "$result" --threads 4 > "$out/stdout-$run" || status=$?
  [ "$status" -eq 0 ] || [ "$status" -eq 3 ] || { cat "$out/stdout-$run"; exit "$status"; }
}
orient "view_0" 00 01 02 03 04 05 06 07
orient "n" 00 03 01 02 04 05 07 06
orient "Ansicht \"Süd\" Ω " 03 04 05 06 07 00 01 02
orient "z" 07 06 05 04 03 02 01 00
orient "m" 04 00 06 02 01 07 03 05
orient "кадр № " 02 07 05 00 03 06 04 01
# Every run: 8 of 8 oriented, each view's rotation and centre those of the
# first run (to 1e-5; the threads' sums may differ in the last digits).
/usr/bin/python3 - "$out" "$run" <<'PY'
import shlex
import sys
out, runs = sys.argv[1], int(sys.argv[2])
def cameras(k):
    views = dict(line.rstrip("\n").split("\t") for line in open(f"{out}/names-{k}", encoding="utf-8"))
    found = {}
    for line in open(f"{out}/run-{k}/cameras.txt", encoding="utf-8"):
        if line.startswith("#") or not line.strip():
            continue
        # A name with blanks or quotes is quoted (tools/orient/README.md).
        name, *fields = shlex.split(line)
        found[views[name].zfill(2)] = (fields[0] == "1", [float(x) for x in fields[1:13]])
    return found
first = cameras(1)
bad = 0
for k in range(1, runs + 1):
    got = cameras(k)
    oriented = sum(1 for o, _ in got.values() if o)
    worst = max((abs(a - b) for v in first for a, b in zip(got[v][1], first[v][1])), default=0.0)
    print(f"run {k}: {oriented} of {len(got)} oriented, largest difference from run 1: {worst:.3g}")
    bad += oriented != 8 or len(got) != 8 or worst > 1e-5
sys.exit(1 if bad else 0)
PY
