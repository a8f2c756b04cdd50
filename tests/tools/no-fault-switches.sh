#!/usr/bin/env bash
# The fault switches and crash options of the tests are in the tests' builds
# of the batch host and of the desktop program, and in none of the shipped
# programs: no shipped program holds any "VESK_" name (the tests' switches
# are all named so) but the ones allowed below, nor a crash option.
#   no-fault-switches.sh BATCH_TEST_BUILD DESKTOP_TEST_BUILD PROGRAM...
set -euo pipefail
batch_build="$1"
desktop_build="$2"
shift 2
# "VESK_" names a shipped program may hold, each with why a user sets it:
# none (no program reads a variable of its own; build-time definitions do
# not reach the binaries).
allowed=()
batch_switches=(VESK_OUTPUT_FAULT VESK_SWITCH_FAULT VESK_SWITCH_HOLD)
desktop_switches=(--crash-now --crash-now-throw --crash-now-in-event --test-auto-close)
# The variable that once turned the crash options on: read by no build.
retired=(VESK_ENABLE_TEST_OPTIONS)

# The "VESK_" names in a file, in 8-bit text or in UTF-16 (a QStringLiteral's).
names() {
  { grep -aoE 'VESK_[A-Za-z0-9_]+' "$1" || true; strings -a -el "$1" | grep -oE 'VESK_[A-Za-z0-9_]+' || true; } | sort -u
}
holds() { grep -qaF -- "$2" "$1" || strings -a -el "$1" | grep -F -- "$2" >/dev/null; }

# The check finds a name it was never told of, in either form.
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
printf 'getenv\0VESK_SKIP_WRITES\0' > "$work/eight-bit"
printf 'V\0E\0S\0K\0_\0S\0K\0I\0P\0_\0W\0R\0I\0T\0E\0S\0\0\0' > "$work/utf-16"
for fixture in "$work/eight-bit" "$work/utf-16"; do
  [ "$(names "$fixture")" = VESK_SKIP_WRITES ] || { echo "the check misses VESK_SKIP_WRITES in $fixture"; exit 1; }
done
for switch in "${batch_switches[@]}"; do
  names "$batch_build" | grep -qx -- "$switch" || { echo "$batch_build lacks $switch: the check would find nothing"; exit 1; }
done
for switch in "${desktop_switches[@]}"; do
  holds "$desktop_build" "$switch" || { echo "$desktop_build lacks $switch: the check would find nothing"; exit 1; }
done
found=0
for build in "$batch_build" "$desktop_build"; do
  for name in "${retired[@]}"; do
    if holds "$build" "$name"; then
      echo "$build holds $name"
      found=1
    fi
  done
done
for program in "$@"; do
  for name in $(names "$program"); do
    if [[ " ${allowed[*]} " != *" $name "* ]]; then
      echo "$program holds $name"
      found=1
    fi
  done
  for switch in "${desktop_switches[@]}"; do
    if holds "$program" "$switch"; then
      echo "$program holds $switch"
      found=1
    fi
  done
done
[ "$found" -eq 0 ] && echo "no fault switch in $*"
