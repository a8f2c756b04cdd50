#!/usr/bin/env bash
# The fault switches and crash options of the tests are in the tests' builds
# of the batch host and of the desktop program, and in none of the shipped
# programs.
#   no-fault-switches.sh BATCH_TEST_BUILD DESKTOP_TEST_BUILD PROGRAM...
set -euo pipefail
batch_build="$1"
desktop_build="$2"
shift 2
batch_switches=(VESK_OUTPUT_FAULT VESK_SWITCH_FAULT)
desktop_switches=(--crash-now --crash-now-throw --crash-now-in-event --test-auto-close)
# The variable that once turned the crash options on: read by no build.
retired=(VESK_ENABLE_TEST_OPTIONS)

# In 8-bit text or in UTF-16 (a QStringLiteral's).
holds() { grep -qaF -- "$2" "$1" || strings -a -el "$1" | grep -F -- "$2" >/dev/null; }

for switch in "${batch_switches[@]}"; do
  holds "$batch_build" "$switch" || { echo "$batch_build lacks $switch: the check would find nothing"; exit 1; }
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
  for switch in "${batch_switches[@]}" "${desktop_switches[@]}" "${retired[@]}"; do
    if holds "$program" "$switch"; then
      echo "$program holds $switch"
      found=1
    fi
  done
done
[ "$found" -eq 0 ] && echo "no fault switch in $*"
