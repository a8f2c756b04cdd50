#!/usr/bin/env bash
# Runs the command on an Xvfb screen of its own (1920 x 1080 x 24), whose
# display number the server chooses itself (-displayfd): no other run can
# take the same number, so a long run holds no shared lock. Exits with the
# command's status. The server does not reset when its last client leaves:
# a client that connects during a reset is dropped ("could not connect to
# display"), and a test suite opens and closes its connections many times.
# A loaded machine may take its time to start the server: it has a minute.
set -euo pipefail
dir="$(mktemp -d)"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3> "$dir/display" 2> "$dir/xvfb.log" &
server=$!
trap 'kill "$server" 2> /dev/null || true; wait "$server" 2> /dev/null || true; rm -rf "$dir"' EXIT
for _ in $(seq 600); do
  [ -s "$dir/display" ] && break
  kill -0 "$server" 2> /dev/null || { cat "$dir/xvfb.log" >&2; exit 1; }
  sleep 0.1
done
[ -s "$dir/display" ] || { echo "run-on-own-xvfb: the server did not start" >&2; exit 1; }
export DISPLAY=":$(head -n 1 "$dir/display")"
status=0
"$@" || status=$?
exit "$status"
