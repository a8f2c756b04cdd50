#!/usr/bin/env bash
# The fault switches of the tests are in the tests' build of the batch host
# and in none of the shipped programs.
#   no-fault-switches.sh TEST_BUILD PROGRAM...
set -euo pipefail
test_build="$1"
shift
switches=(VESK_OUTPUT_FAULT VESK_SWITCH_FAULT)
for switch in "${switches[@]}"; do
  grep -qaF "$switch" "$test_build" || { echo "$test_build lacks $switch: the check would find nothing"; exit 1; }
done
found=0
for program in "$@"; do
  for switch in "${switches[@]}"; do
    if grep -qaF "$switch" "$program"; then
      echo "$program holds $switch"
      found=1
    fi
  done
done
[ "$found" -eq 0 ] && echo "no fault switch in $*"
