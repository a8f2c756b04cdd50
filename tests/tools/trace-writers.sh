#!/usr/bin/env bash
# The command-line hosts' writers traced: a run under strace opens none of
# the files it leaves in its output folders for creating or truncating in
# place (each is written beside it and renamed over it).
#   orient  vesk-orient on three photographs, one named with blanks, quotes,
#           a backslash and non-Latin letters; cameras.txt reads back with
#           every photograph's name (quoted as tools/orient/README.md says)
#   batch   vesk-batch on the same photographs, orientation and dense cloud:
#           the project, its exports and batch.log
#   trace-writers.sh VESK_TOOL CASE SCENE
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/batch-file.sh"
tool="$1" case="$2" scene="$3"
command -v strace > /dev/null || { echo "strace is not installed"; exit 77; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tmp" "$work/photos" "$work/out"
export TMPDIR="$work/tmp"
odd='№ "аñandú" é\ кадр 4.jpg'
cp "$scene/images/view_02.jpg" "$work/photos/"
cp "$scene/images/view_03.jpg" "$work/photos/$odd"
cp "$scene/images/view_04.jpg" "$work/photos/"

# traced COMMAND...: runs it under strace into $work/trace.
traced() {
  status=0
  strace -f -qq -e trace=open,openat,creat -o "$work/trace" "$@" > "$work/stdout" 2>&1 || status=$?
  grep -v '^\[' "$work/stdout" | tail -n 20 || true
  echo "exit status $status"
}

# check FILE...: none of the files was opened with O_CREAT or O_TRUNC.
check() {
  /usr/bin/python3 - "$work/trace" "$@" <<'PY'
import re, sys
trace, files = sys.argv[1], set(sys.argv[2:])
bad = []
for line in open(trace, encoding="utf-8", errors="surrogateescape"):
    m = re.search(r'(?:openat\([^,]*, |open\(|creat\()"((?:[^"\\]|\\.)*)"(?:, ([A-Z_|]+))?', line)
    if not m:
        continue
    path = m.group(1).encode("latin-1", "backslashreplace").decode("unicode_escape").encode("latin-1").decode("utf-8", "surrogateescape")
    flags = m.group(2) or ""
    if path in files and ("creat(" in line or "O_CREAT" in flags or "O_TRUNC" in flags):
        bad.append(line.strip())
print(f"{len(files)} files checked, {len(bad)} opened in place")
for line in bad:
    print("  " + line)
sys.exit(1 if bad or not files else 0)
PY
}

case "$case" in
orient)
  traced "$tool" "$work/photos" "$work/out" --threads 2
  [ "$status" -eq 0 ] || [ "$status" -eq 3 ]
  check "$work/out/cameras.txt" "$work/out/calibrations.xml" "$work/out/sparse.ply" "$work/out/orientation.log"
  # Every photograph's line reads back with its name.
  /usr/bin/python3 - "$work/out/cameras.txt" "$work/photos" <<'PY'
import os, shlex, sys
names = []
for line in open(sys.argv[1], encoding="utf-8"):
    if line.startswith("#"):
        continue
    fields = shlex.split(line)
    assert len(fields) in (2, 23), fields
    names.append(fields[0])
print("names:", names)
assert sorted(names) == sorted(os.listdir(sys.argv[2])), names
PY
  ;;
batch)
  batch_file "$work/job.xml" MiravelStereo '' "$(quick_dense)"
  # Twice: the second run replaces every file.
  for run in 1 2; do
    traced "$tool" "$work/job.xml"
    [ "$status" -ne 1 ]
    ls -A "$work/out"
    check "$work/out/job.cvn" "$work/out/job-sparse.ply" "$work/out/job-dense.ply" "$work/batch.log"
  done
  ;;
*)
  echo "unknown case $case"
  exit 2
  ;;
esac
