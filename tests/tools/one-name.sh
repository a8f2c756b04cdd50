#!/usr/bin/env bash
# One product name and version: the first line of --version of the desktop
# program and of vesk-batch are the same "<name> <version>", and the README
# is titled with that name and gives that version; the second names the
# libraries each runs on in one form.
set -euo pipefail
root="$1" vesk="$2" batch="$3"
desktop=$("$vesk" --version | head -n 1)
host=$("$batch" --version | head -n 1)
echo "vesk --version: $desktop"
echo "vesk-batch --version: $host"
[ "$desktop" = "$host" ]
desktop_libraries=$("$vesk" --version | sed -n 2p)
host_libraries=$("$batch" --version | sed -n 2p)
echo "libraries: $desktop_libraries / $host_libraries"
[[ "$desktop_libraries" =~ ^Qt\ 5\.[0-9.]+,\ OGRE\ 1\.[0-9.]+,\ Eigen\ 3\.[0-9.]+$ ]]
[[ "$host_libraries" =~ ^Qt\ 5\.[0-9.]+,\ Eigen\ 3\.[0-9.]+$ ]]
[[ "$desktop" =~ ^[A-Z][A-Za-z\ ]*\ [0-9]+\.[0-9]+$ ]]
name="${desktop% *}"
[ "$(head -n 1 "$root/README.md")" = "# $name" ]
grep -qF "$desktop" "$root/README.md"
