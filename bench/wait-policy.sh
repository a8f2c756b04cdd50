#!/usr/bin/env bash
# The sample job beside a busy machine, with the OpenMP wait policy the
# programs had before and the one they have now, alternating. The job runs
# pinned to CPUS (default 0-3) with THREADS threads (default 4); beside it
# one busy loop per core of CPUS, pinned to the same cores, stands for the
# other work of a loaded machine. "before" is the runtime's default as a
# user's shell left it (OMP_WAIT_POLICY unset: its threads spin 300000
# times before they sleep, GOMP_SPINCOUNT=300000 states that default, so the
# program keeps it); "after" is the program's default now (OMP_WAIT_POLICY
# unset: it starts itself again with PASSIVE). Each run prints the job's
# wall time and the CPU seconds the busy loops got per second of it; the end
# gives the medians and after / before of both. RUNS (default 3) pairs.
#   bench/wait-policy.sh [BUILD_FOLDER] [SCENE_FOLDER]
# The programs of BUILD_FOLDER are measured as they are; BUILD=1 builds them first.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/build-when-asked.sh"
root="$(cd "$here/.." && pwd)"
. "$here/full-job-support.sh"
build="$(cd "${1:-$root/build}" && pwd)"
cpus="${CPUS:-0-3}" threads="${THREADS:-4}" runs="${RUNS:-3}"
bench_build "$build" vesk-batch vesk-scene-photos
scene="${2:-}"
[ -n "$scene" ] || scene="$(python3 "$root/tools/scenes/render-scene" sample_ring --size test \
    --photos-tool "$build/tools/scenes/vesk-scene-photos")"
full_job_scratch
full_job_file "$work/run/sample.xml" "$scene/images" "$threads"
cores=$(python3 -c "import sys; print(sum(len(range(int(a), int(b or a) + 1)) for a, _, b in (p.partition('-') for p in sys.argv[1].split(','))))" "$cpus")

# The busy loops: one per core, pinned beside the job.
busy=()
for _ in $(seq "$cores"); do
  taskset -c "$cpus" bash -c 'while :; do :; done' &
  busy+=("$!")
done
stop_busy() { kill "${busy[@]}" 2>/dev/null || true; wait 2>/dev/null || true; }
trap 'stop_busy; rm -rf "$work"' EXIT
# The busy loops' CPU seconds so far.
busy_seconds() {
  local ticks=0 pid
  for pid in "${busy[@]}"; do
    ticks=$((ticks + $(awk '{print $14 + $15}' "/proc/$pid/stat")))
  done
  echo "$ticks / $(getconf CLK_TCK)" | bc -l
}

# measure MODE: one run of the job; appends "wall busy-share" to $work/MODE.
measure() {
  local mode="$1" before_busy after_busy
  local policy=(env -u OMP_WAIT_POLICY -u GOMP_SPINCOUNT)
  [ "$mode" = before ] && policy+=(GOMP_SPINCOUNT=300000)
  rm -rf "$work/run/sample.cvn" "$work/run"/sample-* "$work/run/batch.log"
  before_busy=$(busy_seconds)
  full_job_run "$work/run/sample.xml" "${policy[@]}" taskset -c "$cpus"
  after_busy=$(busy_seconds)
  local share
  share=$(echo "($after_busy - $before_busy) / $wall" | bc -l)
  printf '%-6s wall %6.1f s, busy loops %.2f CPU s/s, exit status %s, load %s\n' "$mode" "$wall" "$share" \
    "$status" "$(cut -d' ' -f1 /proc/loadavg)"
  echo "$wall $share" >> "$work/$mode"
}

echo "sample job: $threads threads pinned to CPUs $cpus ($cores cores) beside $cores busy loops on them;" \
  "machine $(nproc) CPUs, load $(cut -d' ' -f1-3 /proc/loadavg)"
for i in $(seq "$runs"); do
  # Alternating, the first of each pair in turn.
  if [ $((i % 2)) -eq 1 ]; then measure before; measure after; else measure after; measure before; fi
done
median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
before_wall=$(cut -d' ' -f1 "$work/before" | median) after_wall=$(cut -d' ' -f1 "$work/after" | median)
before_busy=$(cut -d' ' -f2 "$work/before" | median) after_busy=$(cut -d' ' -f2 "$work/after" | median)
printf 'median wall: before %.1f s, after %.1f s, after / before %.3f\n' "$before_wall" "$after_wall" \
  "$(echo "$after_wall / $before_wall" | bc -l)"
printf 'median busy loops: before %.2f, after %.2f CPU s/s, after / before %.3f\n' "$before_busy" "$after_busy" \
  "$(echo "$after_busy / $before_busy" | bc -l)"
echo "threads $threads, cores $cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
