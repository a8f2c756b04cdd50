# Sourced by the benches: they measure the build they are given and build
# it only when asked (BUILD=1), so that a shared or read-only build can be
# measured as it is.
# bench_build BUILD_FOLDER TARGET...: with BUILD=1 builds the targets;
# else stops with a message naming any target whose program is not there.
bench_build() {
  local build="$1" target missing=()
  shift
  if [ "${BUILD:-0}" = 1 ]; then
    cmake --build "$build" --target "$@" >/dev/null
    return
  fi
  for target in "$@"; do
    [ -n "$(find "$build" -name "$target" -type f -perm -u+x -print -quit 2>/dev/null)" ] || missing+=("$target")
  done
  if [ "${#missing[@]}" -gt 0 ]; then
    echo "not built in $build: ${missing[*]} (build them, or run with BUILD=1)" >&2
    exit 2
  fi
}
