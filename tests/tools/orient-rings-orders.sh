#!/usr/bin/env bash
# The Middlebury rings (shared data) give the same cameras, bit for bit,
# whatever the photographs' names and order: each ring in its own names,
# reversed, shuffled and under non-Latin names with blanks, incremental and
# global; every line of cameras.txt after the name is the same text as the
# first run's.
#   orient-rings-orders.sh VESK_ORIENT SHARED_DATA
# VESK_SHARED_DATA, when set, names the shared data instead; exit status 77
# (skipped) when the rings are not there.
set -euo pipefail
tool="$1" data="$(realpath -m "${VESK_SHARED_DATA:-$2}/middlebury")"
[ -r "$data/templeSparseRing/templeSR_par.txt" ] && [ -r "$data/dinoSparseRing/dinoSR_par.txt" ] ||
  { echo "no Middlebury rings in $data"; exit 77; }
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
failed=0
# orient RING MODE NAME PREFIX VIEW... : the views linked as PREFIX00,
# PREFIX01, ... in that order (under their own names when PREFIX is "="),
# oriented (MODE: incremental or global).
orient() {
  local ring="$1" mode="$2" name="$3" prefix="$4"; shift 4
  local photos="$out/$ring-$mode-$name" i=0 first
  first="$(basename "$(ls "$data/$ring"/*0001.png)" 0001.png)"
  mkdir "$photos"
  for v in "$@"; do
    local to
    to="$prefix$(printf %02d "$i").png"
    [ "$prefix" != "=" ] || to="$first$v.png"
    ln -s "$data/$ring/$first$v.png" "$photos/$to"
    printf '%s\t%s\n' "$to" "$v" >> "$photos.names"
    i=$((i + 1))
  done
  local flags=(--threads 4) status=0
  [ "$mode" = incremental ] || flags+=(--global)
  "$tool" "$photos" "$photos.run" "${flags[@]}" > "$photos.stdout" || status=$?
  [ "$status" -eq 0 ] || [ "$status" -eq 3 ] || { cat "$photos.stdout"; exit "$status"; }
}
for ring in templeSparseRing dinoSparseRing; do
  for mode in incremental global; do
    orient "$ring" "$mode" given "=" 0001 0002 0003 0004 0005 0006 0007 0008 0009 0010 0011 0012 0013 0014 0015 0016
    orient "$ring" "$mode" reversed "z" 0016 0015 0014 0013 0012 0011 0010 0009 0008 0007 0006 0005 0004 0003 0002 0001
    orient "$ring" "$mode" shuffled "m" 0005 0012 0001 0009 0016 0003 0014 0007 0010 0002 0015 0006 0011 0004 0013 0008
    orient "$ring" "$mode" cyrillic "кадр № " 0009 0010 0011 0012 0013 0014 0015 0016 0001 0002 0003 0004 0005 0006 0007 0008
    /usr/bin/python3 - "$out/$ring-$mode" <<'PY' || failed=1
import shlex
import sys

base = sys.argv[1]
def cameras(name):
    views = dict(line.rstrip("\n").split("\t") for line in open(f"{base}-{name}.names", encoding="utf-8"))
    found = {}
    for line in open(f"{base}-{name}.run/cameras.txt", encoding="utf-8"):
        if line.startswith("#") or not line.strip():
            continue
        photo, *fields = shlex.split(line)
        found[views[photo]] = fields
    return found
first = cameras("given")
oriented = sum(1 for f in first.values() if f[0] == "1")
bad = 0
for name in ("reversed", "shuffled", "cyrillic"):
    got = cameras(name)
    differ = sorted(v for v in first if got.get(v) != first[v])
    print(f"{base.rsplit('/', 1)[1]} {name}: {len(differ)} of {len(first)} cameras differ "
          f"({oriented} oriented in the first run){': ' + ' '.join(differ) if differ else ''}")
    bad += bool(differ) or len(got) != len(first)
sys.exit(1 if bad or oriented < 3 else 0)
PY
  done
done
exit "$failed"
