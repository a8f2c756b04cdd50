#!/usr/bin/env bash
# The programs' OpenMP threads wait passively unless the user chose how:
# started without OMP_WAIT_POLICY a program starts itself again with it
# (the runtime's display of its settings, OMP_DISPLAY_ENV, shows the spin
# count 0 last), with the same arguments, taken as they are (no shell); a
# wait policy or spin count the user set is kept, and nothing starts again.
#   wait-policy.sh VESK VESK_BATCH VESK_ORIENT
set -euo pipefail
vesk="$1" batch="$2" orient="$3"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

# displayed ENV... -- COMMAND...: the runtime's spin counts, one line per
# start, of COMMAND run with only ENV's settings of the wait.
displayed() {
  local settings=()
  while [ "$1" != "--" ]; do settings+=("$1"); shift; done
  shift
  env -u OMP_WAIT_POLICY -u GOMP_SPINCOUNT "${settings[@]}" OMP_DISPLAY_ENV=verbose "$@" > "$work/out" 2>&1 || true
  sed -n "s/^  GOMP_SPINCOUNT = '\(.*\)'$/\1/p" "$work/out" | tr '\n' ' '
}
for program in "$vesk --version" "$batch --version" "$orient"; do
  # shellcheck disable=SC2086
  unset_policy="$(displayed -- $program)"
  # shellcheck disable=SC2086
  active="$(displayed OMP_WAIT_POLICY=ACTIVE -- $program)"
  # shellcheck disable=SC2086
  spin="$(displayed GOMP_SPINCOUNT=1000 -- $program)"
  echo "$program: spin counts unset [$unset_policy] active [$active] GOMP_SPINCOUNT=1000 [$spin]"
  [ "$unset_policy" = "300000 0 " ]
  [ "$active" = "30000000000 " ]
  [ "$spin" = "1000 " ]
done
# The arguments reach the second start as they were.
odd='--odd arg $(touch shell) "quoted" ;`x`'
env -u OMP_WAIT_POLICY -u GOMP_SPINCOUNT "$batch" "$odd" > "$work/out" 2>&1 || true
cat "$work/out"
grep -qxF "vesk-batch: unknown option '$odd'" "$work/out"
[ ! -e shell ]
