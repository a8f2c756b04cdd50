# Sourced by the benches that run the whole batch job (sample-job.sh,
# herz-jesus-batch.sh): a scratch folder, the job's batch file, one timed
# run, and the goal verdicts.

# full_job_scratch: sets $work (removed on exit; KEEP=FOLDER keeps its run/
# folder there) and the off-screen platform.
full_job_scratch() {
  work="$(mktemp -d)"
  trap '[ -n "${KEEP:-}" ] && rm -rf "$KEEP" && mkdir -p "$(dirname "$KEEP")" && cp -r "$work/run" "$KEEP"; rm -rf "$work"' EXIT
  export QT_QPA_PLATFORM=offscreen
  mkdir -p "$work/run"
}

# full_job_file FILE INPUT_FOLDER THREADS [PHASES]: orientation, dense
# cloud, mesh and texture (or the PHASES given, e.g. Miravel) with the
# close-range default presets.
full_job_file() {
  cat > "$1" <<XML
<?xml version="1.0"?>
<Settings>
 <Category name="Batch">
  <Entry key="InputDirectory" value="$2"/>
  <Entry key="OutputDirectory" value="./"/>
  <Entry key="Phase" value="${4:-MiravelStereoSurfaceTexture}"/>
  <Entry key="Threads" value="$3"/>
  <Entry key="MiravelPresetCategory" value="Close Range"/>
  <Entry key="MiravelPresetName" value="Default"/>
  <Entry key="StereoPresetCategory" value="Close Range"/>
  <Entry key="StereoPresetName" value="Default"/>
  <Entry key="SurfacePresetCategory" value="Close Range"/>
  <Entry key="SurfacePresetName" value="Default"/>
 </Category>
</Settings>
XML
}

# full_job_run BATCH_FILE [COMMAND PREFIX...]: runs vesk-batch in $work/run
# (stdout in $work/stdout) and sets $status, $wall (s) and $peak (MiB).
full_job_run() {
  local file="$1"
  shift
  local start end
  start=$(date +%s.%N)
  status=0
  (cd "$work/run" && /usr/bin/time -v -o "$work/time" "$@" "$build/tools/batch/vesk-batch" "$file" \
      > "$work/stdout") || status=$?
  end=$(date +%s.%N)
  wall=$(echo "$end - $start" | bc -l)
  peak=$(awk '/Maximum resident set size/ {print $NF / 1024}' "$work/time")
}

# verdict CONDITION TEXT: prints whether a goal is met; clears $ok if not.
ok=1
verdict() {
  if [ "$1" = 1 ]; then echo "  met: $2"; else echo "  NOT met: $2"; ok=0; fi
}
