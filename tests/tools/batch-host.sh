#!/usr/bin/env bash
# The batch host on small jobs, one behaviour per case, each with a
# temporary folder of its own (TMPDIR) so that jobs running beside it do not
# meet:
#   scratch      a job whose lens has distortion (three photographs of the
#                distorted ring, their calibration given) leaves the
#                temporary folder as it found it
#   unwritable   an output folder that cannot be written fails the file with
#                the system's reason on the terminal
#   not-a-photo  a text file among the photographs is skipped with one plain
#                line on the terminal and in the log
#   export-fault a failure injected in each cloud's export (at its first
#                byte, in its middle, at its end) or a kill there leaves the
#                previous project and exports byte-identical; a failed
#                export ends the job with status 1 and the reason
#   rerun-kill   a rerun killed in its second phase leaves the previous
#                project and exports byte-identical
#   switch-fault a rename of the project or an export into place that fails
#                (injected at each, or a previous export made immutable)
#                leaves the previous project and exports byte-identical, and
#                the terminal names no file as written
#   switch-kill  a run killed at each rename into place: the next run puts
#                the previous project and exports back (even when it fails
#                itself); killed after the last one, it finishes the switch
#   fewer-phases a rerun with fewer phases (the orientation alone after a
#                job with a dense cloud and a textured mesh) removes the
#                previous exports it does not write and names them; a
#                rename or removal that fails, or a kill during the switch,
#                leaves the previous set whole
#   two-jobs     two jobs on one project started at once: one is refused at
#                its start with the reason while the other, held before its
#                switch, runs on and is done; a job killed while it holds
#                the project does not keep the next one out
#   unreadable   a project that does not read back when the host exports it
#                (removed while the switch of the file before it is held)
#                fails its file naming the file read, without "done"
#   leftovers    the next start removes what a killed run left (its log's
#                temporary, write probes and output temporaries of processes
#                that are gone), never a file of a process that runs or that
#                someone holds locked, and names on the terminal a whole
#                project an interrupted save left, which it keeps aside
#   help         --help prints the usage with status 0, an unknown option
#                names it before the usage with status 2, and neither writes
#                a log
#   finished-job the finished two-phase job the fault and kill cases start
#                from, kept in the folder VESK_FINISHED_JOB names (a fixture)
#   batch-host.sh VESK_BATCH CASE [SCENE]
# The fault and kill cases copy the finished job of VESK_FINISHED_JOB when it
# was made by this script with this host on this scene, else make their own.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/batch-file.sh"
batch="$1" case="$2" scene="${3:-}"
work="$(mktemp -d)"
cleanup() {
  if [ -n "${locker:-}" ]; then kill "$locker" 2>/dev/null || true; fi
  chattr -i "$work"/out/* 2>/dev/null || true
  if mountpoint -q "$work/out" 2>/dev/null; then umount "$work/out"; fi
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/tmp" "$work/photos" "$work/out"
export TMPDIR="$work/tmp"

# A batch file of the orientation phase (or PHASE) with the shipped presets
# (and the categories of the second argument).
job() {
  batch_file "$work/job.xml" "${PHASE:-Miravel}" "$1" "${2:-}"
}
photos() {
  for i in 02 03 04; do cp "$scene/images/view_$i.jpg" "$work/photos/"; done
}
# The scene's own lens (tools/scenes/scenedefs.py), held fixed.
calibration() {
  cat > "$work/calibration.xml" <<XML
<?xml version="1.0"?>
<calibrations><camera w="640" h="480" fx="711.111111111" fy="711.111111111" cx="319.5" cy="239.5" k1="-0.12" k2="0.05" p1="0" p2="0" k3="0" skew="0"/></calibrations>
XML
  echo '<Entry key="CalibrationFile" value="calibration.xml"/>'
}
# A finished two-phase job (orientation, dense cloud) in out/. The fault and
# kill cases rerun it whole for every fault, and only its files matter to
# them: its dense phase is the quick one.
make_finished_job() {
  photos
  PHASE=MiravelStereo job "$(calibration)" "$(quick_dense)"
  run
  [ "$status" -ne 1 ]
}
# What the finished job is made from: the host, this script and the scene.
job_key() {
  { sha256sum "$batch" "${BASH_SOURCE[0]}" "$(dirname "${BASH_SOURCE[0]}")/batch-file.sh"; sed -n 's/^key //p' "$scene/scene.txt"; } |
    sed 's/ .*//' | sha256sum
}
finished_job() {
  kept="${VESK_FINISHED_JOB:-}"
  if [ -n "$kept" ] && [ -f "$kept/key" ] && [ "$(cat "$kept/key")" = "$(job_key)" ]; then
    cp -a "$kept/photos" "$kept/out" "$kept/job.xml" "$kept/calibration.xml" "$work/"
    echo "the finished job of $kept"
  else
    make_finished_job
  fi
}
sums() { (cd "$work/out" && sha256sum job.cvn job-sparse.ply job-dense.ply); }
listing() { ls -A "$work/out" | tr '\n' ' '; }
# The previous exports made different from what a rerun writes.
mark_exports() {
  for export in job-sparse.ply job-dense.ply; do echo "the previous $export" > "$work/out/$export"; done
}
# The terminal names no export as written.
none_listed() {
  ! grep -Eq "^  (sparse|dense) cloud: .*: $work/out/" "$work/stdout"
}
run() {
  status=0
  "$batch" "$work/job.xml" > "$work/stdout" 2>&1 || status=$?
  grep -v '^\[' "$work/stdout" || true
  echo "exit status $status"
}

case "$case" in
finished-job)
  kept="${VESK_FINISHED_JOB:?names the folder that keeps the finished job}"
  make_finished_job
  rm -rf "$kept" "$kept.new"
  mkdir -p "$kept.new"
  cp -a "$work/photos" "$work/out" "$work/job.xml" "$work/calibration.xml" "$kept.new/"
  job_key > "$kept.new/key"
  mv "$kept.new" "$kept"
  echo "kept in $kept: $(ls -A "$kept/out" | tr '\n' ' ')"
  ;;
help)
  cd "$work"
  "$batch" --help > "$work/stdout"
  grep -q "^usage: vesk-batch \[--log FILE\] BATCH_FILE" "$work/stdout"
  status=0
  "$batch" --bogus job.xml > "$work/stdout" 2>&1 || status=$?
  [ "$status" -eq 2 ]
  grep -qx "vesk-batch: unknown option '--bogus'" "$work/stdout"
  grep -q "^usage: vesk-batch" "$work/stdout"
  echo "after --help and --bogus: $(ls -A "$work" | tr '\n' ' ')"
  [ ! -e "$work/batch.log" ]
  ;;
scratch)
  photos
  job "$(calibration)"
  touch "$TMPDIR/someone-elses.txt"
  before="$(ls -A "$TMPDIR")"
  run
  [ "$status" -ne 1 ]
  grep -q "1 calibrations given" "$work/batch.log"
  after="$(ls -A "$TMPDIR")"
  echo "temporary folder before: $before"
  echo "temporary folder after: $after"
  [ "$before" = "$after" ]
  ;;
unwritable)
  job ''
  # Root writes through permission bits: a read-only file system then.
  if [ "$(id -u)" -eq 0 ]; then
    mount -t tmpfs -o ro,size=64k tmpfs "$work/out" || { echo "cannot mount a read-only folder"; exit 77; }
  else
    chmod 555 "$work/out"
  fi
  run
  [ "$status" -eq 1 ]
  grep -Eq "job\.xml: FAILED: cannot write into the output folder $work/out: (Read-only file system|Permission denied)$" \
    "$work/stdout"
  ;;
not-a-photo)
  photos
  echo "fx 711" > "$work/photos/K.txt"
  job ''
  run
  grep -qx "  not a photograph: K.txt" "$work/stdout"
  # One plain line in the log, no failed check.
  lines="$(grep "K.txt" "$work/batch.log")"
  echo "log: $lines"
  [ "$(printf '%s\n' "$lines" | wc -l)" -eq 1 ]
  printf '%s\n' "$lines" | grep -Eq "^\[[0-9:]+\] not a photograph: K.txt$"
  ;;
export-fault)
  finished_job
  # A rerun writes the same bytes: the previous exports are made different.
  for export in job-sparse.ply job-dense.ply; do
    size="$(stat -c %s "$work/out/$export")"
    echo "the previous $export" > "$work/out/$export"
    before="$(sums)"
    for fault in 1 $((size / 2)) commit 1:kill $((size / 2)):kill commit:kill; do
      VESK_OUTPUT_FAULT="$export:$fault" run
      echo "fault $export:$fault: $(ls -A "$work/out" | tr '\n' ' ')"
      [ "$(sums)" = "$before" ]
      case "$fault" in
      *:kill) [ "$status" -eq 137 ] ;;
      *)
        [ "$status" -eq 1 ]
        grep -Eq "job\.xml: FAILED: cannot export $work/out/$export: No space left on device$" "$work/stdout"
        # The job's own project stays under its own name.
        [ -f "$work/out/job.partial.cvn" ]
        ;;
      esac
    done
  done
  # The next run replaces them all and leaves nothing of the failed ones.
  run
  [ "$status" -ne 1 ]
  echo "after a good run: $(ls -A "$work/out" | tr '\n' ' ')"
  [ "$(ls -A "$work/out" | tr '\n' ' ')" = "job-dense.ply job-sparse.ply job.cvn " ]
  ;;
rerun-kill)
  finished_job
  before="$(sums)"
  # Killed once the second phase runs: the first phase's save is done.
  "$batch" "$work/job.xml" > "$work/rerun.out" 2>&1 &
  pid=$!
  until grep -q "^phase Stereo at" "$work/rerun.out" 2>/dev/null || ! kill -0 "$pid" 2>/dev/null; do sleep 0.2; done
  kill -9 "$pid" 2>/dev/null || true
  wait "$pid" || true
  grep -v '^\[' "$work/rerun.out" || true
  echo "after the kill: $(ls -A "$work/out" | tr '\n' ' ')"
  # The first phase's project under its own name.
  [ -f "$work/out/job.partial.cvn" ]
  [ "$(sums)" = "$before" ]
  ;;
switch-fault)
  finished_job
  mark_exports
  before="$(sums)"
  # The job's project stays under its own name.
  files="job-dense.ply job-sparse.ply job.cvn job.partial.cvn "
  # The renames: the sparse cloud, the dense cloud, the project.
  for step in 1 2 3; do
    VESK_SWITCH_FAULT="$step" run
    [ "$status" -eq 1 ]
    grep -Eq "job\.xml: FAILED: cannot replace $work/out/(job-sparse\.ply|job-dense\.ply|job\.cvn): Input/output error$" \
      "$work/stdout"
    grep -q "and its exports are as they were$" "$work/stdout"
    none_listed
    echo "rename $step failed: $(listing)"
    [ "$(sums)" = "$before" ]
    [ "$(listing)" = "$files" ]
  done
  # A previous export that cannot be replaced.
  if chattr +i "$work/out/job-dense.ply" 2>/dev/null; then
    run
    chattr -i "$work/out/job-dense.ply"
    [ "$status" -eq 1 ]
    grep -Eq "job\.xml: FAILED: cannot keep the previous $work/out/job-dense\.ply: Operation not permitted$" "$work/stdout"
    none_listed
    [ "$(sums)" = "$before" ]
    [ "$(listing)" = "$files" ]
  else
    echo "chattr +i is not permitted here: the immutable export is not tried"
  fi
  # The next run replaces them all.
  run
  [ "$status" -ne 1 ]
  grep -Eq "^  dense cloud: .*: $work/out/job-dense\.ply$" "$work/stdout"
  [ "$(listing)" = "job-dense.ply job-sparse.ply job.cvn " ]
  ;;
fewer-phases)
  finished_job
  # The previous run's textured mesh beside its clouds.
  for export in job-textured.obj job-textured.mtl job-textured.png; do echo "the previous $export" > "$work/out/$export"; done
  previous="job-dense.ply job-sparse.ply job-textured.mtl job-textured.obj job-textured.png job.cvn "
  all() { (cd "$work/out" && sha256sum job.cvn job-sparse.ply job-dense.ply job-textured.obj job-textured.mtl job-textured.png); }
  before="$(all)"
  job "$(calibration)"
  # The steps: the sparse cloud's rename, the four removals, the project's.
  for step in 3 6; do
    VESK_SWITCH_FAULT="$step" run
    [ "$status" -eq 1 ]
    grep -Eq "job\.xml: FAILED: cannot (replace|remove) $work/out/job[-.a-z]+: Input/output error$" "$work/stdout"
    lacks -q "^  removed: " "$work/stdout"
    echo "step $step failed: $(listing)"
    [ "$(all)" = "$before" ]
    [ "$(listing)" = "${previous}job.partial.cvn " ]
  done
  VESK_SWITCH_FAULT="4:kill" run
  [ "$status" -eq 137 ]
  echo "killed at step 4: $(listing)"
  VESK_OUTPUT_FAULT="job-sparse.ply:1" run
  [ "$status" -eq 1 ]
  grep -q "put back the previous files of an interrupted run" "$work/stdout"
  [ "$(all)" = "$before" ]
  # The rerun whole: its project and sparse cloud, nothing of the first run.
  run
  [ "$status" -ne 1 ]
  echo "after the rerun: $(listing)"
  [ "$(listing)" = "job-sparse.ply job.cvn " ]
  for export in job-dense.ply job-textured.obj job-textured.mtl job-textured.png; do
    grep -qx "  removed: $work/out/$export (not written by this run)" "$work/stdout"
  done
  grep -Eq "^  sparse cloud: .*: $work/out/job-sparse\.ply$" "$work/stdout"
  ;;
two-jobs)
  photos
  job "$(calibration)"
  hold="$work/hold"
  mkdir "$hold"
  mkfifo "$hold/release"
  released=0
  release() { [ "$released" -eq 1 ] || { : > "$hold/release"; released=1; }; }
  held() { ls "$hold" | grep -c '^held-' || true; }
  # Both started at once; each waits before its switch until released.
  for n in 1 2; do
    (export VESK_SWITCH_HOLD="1:$hold"; exec "$batch" "$work/job.xml" > "$work/job$n.out" 2>&1) &
    pid[$n]=$!
  done
  until [ "$(held)" -eq 2 ] || ! kill -0 "${pid[1]}" 2>/dev/null || ! kill -0 "${pid[2]}" 2>/dev/null; do sleep 0.1; done
  if [ "$(held)" -eq 2 ]; then
    release
    wait "${pid[1]}" "${pid[2]}" || true
    cat "$work/job1.out" "$work/job2.out"
    echo "both jobs ran on the project at once"
    exit 1
  fi
  if kill -0 "${pid[1]}" 2>/dev/null; then winner=1 loser=2; else winner=2 loser=1; fi
  status=0
  wait "${pid[$loser]}" || status=$?
  grep -v '^\[' "$work/job$loser.out" || true
  echo "refused job: exit status $status"
  [ "$status" -eq 1 ]
  grep -qx "$work/job.xml: FAILED: the project $work/out/job.cvn is in use: another job (process ${pid[$winner]}) is writing it" \
    "$work/job$loser.out"
  lacks -q ": done" "$work/job$loser.out"
  until [ -e "$hold/held-${pid[$winner]}" ] || ! kill -0 "${pid[$winner]}" 2>/dev/null; do sleep 0.1; done
  release
  status=0
  wait "${pid[$winner]}" || status=$?
  grep -v '^\[' "$work/job$winner.out" || true
  echo "running job: exit status $status"
  [ "$status" -eq 0 ]
  grep -qx "$work/job.xml: done" "$work/job$winner.out"
  echo "after both: $(listing)"
  [ "$(listing)" = "job-sparse.ply job.cvn " ]
  # A job killed while it holds the project: the next one runs.
  rm "$hold"/held-*
  (export VESK_SWITCH_HOLD="1:$hold"; exec "$batch" "$work/job.xml" > "$work/killed.out" 2>&1) &
  killed=$!
  until [ -e "$hold/held-$killed" ] || ! kill -0 "$killed" 2>/dev/null; do sleep 0.1; done
  kill -9 "$killed"
  wait "$killed" || true
  run
  [ "$status" -eq 0 ]
  [ "$(listing)" = "job-sparse.ply job.cvn " ]
  ;;
unreadable)
  photos
  cal="$(calibration)"
  batch_file "$work/a.xml" Miravel "$cal"
  batch_file "$work/b.xml" Miravel "$cal"
  mkdir "$work/hold"
  mkfifo "$work/hold/release"
  (export VESK_SWITCH_HOLD="1:$work/hold"; exec "$batch" "$work/a.xml" "$work/b.xml" > "$work/stdout" 2>&1) &
  pid=$!
  until [ -e "$work/hold/held-$pid" ] || ! kill -0 "$pid" 2>/dev/null; do sleep 0.1; done
  rm "$work/out/b.partial.cvn"
  : > "$work/hold/release"
  status=0
  wait "$pid" || status=$?
  grep -v '^\[' "$work/stdout" || true
  echo "exit status $status"
  [ "$status" -eq 1 ]
  grep -qx "$work/a.xml: done" "$work/stdout"
  grep -qx "$work/b.xml: FAILED: project $work/out/b.partial.cvn: cannot be read back: it cannot be opened (No such file or directory)" \
    "$work/stdout"
  lacks -q "b.xml: done" "$work/stdout"
  ;;
leftovers)
  photos
  job "$(calibration)"
  run
  [ "$status" -eq 0 ]
  # A run killed while it runs leaves its log's temporary.
  "$batch" "$work/job.xml" > "$work/killed.out" 2>&1 &
  dead=$!
  until grep -q "^phase Miravel at" "$work/killed.out" 2>/dev/null || ! kill -0 "$dead" 2>/dev/null; do sleep 0.1; done
  kill -9 "$dead"
  wait "$dead" || true
  ls -A "$work" | grep "^\.batch\.tmp-$dead-.*\.log$" > /dev/null
  # What other runs left, dead ones' and live ones' (the test's shell
  # runs; a lock held by a process of another namespace, by flock here).
  out="$work/out"
  gone=".vesk-write-probe-$dead-aB3dE5 .vesk-write-probe-Qx7rTz .job-sparse.tmp-$dead-0-3fa2c.ply"
  kept=".vesk-write-probe-$$-aB3dE5 .vesk-write-probe-$dead-lockd1 .job-dense.tmp-$$-2-91b.ply"
  for file in $gone $kept; do echo "left" > "$out/$file"; done
  touch -d '-2 minutes' "$out/.vesk-write-probe-Qx7rTz"
  (exec 8>> "$out/.vesk-write-probe-$dead-lockd1"; flock 8; exec sleep 600) > /dev/null 2>&1 &
  locker=$!
  until ! flock -n "$out/.vesk-write-probe-$dead-lockd1" true; do sleep 0.1; done
  # A save killed after it had written the whole project.
  cp "$out/job.cvn" "$out/job.partial.cvn.saving-$dead-0-1c2d"
  run
  kill "$locker"
  [ "$status" -eq 0 ]
  echo "after the next start: $(ls -A "$work" | tr '\n' ' ') / $(listing)"
  [ -z "$(ls -A "$work" | grep "^\.batch\.tmp-" || true)" ]
  for file in $gone; do [ ! -e "$out/$file" ] || { echo "$file is left"; exit 1; }; done
  for file in $kept; do [ -e "$out/$file" ] || { echo "$file was removed"; exit 1; }; done
  grep -q "removed $out/.vesk-write-probe-$dead-aB3dE5, a temporary file of a run that no longer runs" "$work/batch.log"
  grep -qx "  WARNING: a save of $out/job.partial.cvn was interrupted after it had written the whole project; it is kept as $out/job.partial.recovered.cvn" \
    "$work/stdout"
  [ -f "$out/job.partial.recovered.cvn" ]
  ;;
switch-kill)
  finished_job
  mark_exports
  before="$(sums)"
  for step in 1 2 3; do
    VESK_SWITCH_FAULT="$step:kill" run
    [ "$status" -eq 137 ]
    echo "killed at rename $step: $(listing)"
    # The next run's own export fails; the switch it found is undone first.
    VESK_OUTPUT_FAULT="job-sparse.ply:1" run
    [ "$status" -eq 1 ]
    grep -q "put back the previous files of an interrupted run" "$work/stdout"
    [ "$(sums)" = "$before" ]
    [ "$(listing)" = "job-dense.ply job-sparse.ply job.cvn job.partial.cvn " ]
  done
  # Killed once every file is in place: the next run completes the switch.
  VESK_SWITCH_FAULT="4:kill" run
  [ "$status" -eq 137 ]
  switched="$(sums)"
  [ "$switched" != "$before" ]
  VESK_OUTPUT_FAULT="job-sparse.ply:1" run
  [ "$status" -eq 1 ]
  grep -q "finished the switch of the files of an interrupted run" "$work/stdout"
  [ "$(sums)" = "$switched" ]
  lacks -q "the previous" "$work/out/job-sparse.ply" "$work/out/job-dense.ply"
  [ "$(listing)" = "job-dense.ply job-sparse.ply job.cvn job.partial.cvn " ]
  ;;
*)
  echo "unknown case $case"
  exit 2
  ;;
esac
