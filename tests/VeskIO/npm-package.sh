# Sourced by the scripts that read our files with an npm package.
# npm_package FOLDER PACKAGE@VERSION...: the packages installed into FOLDER
# (once, one test process at a time); without node, npm or the registry it
# prints a line beginning "SKIP:" and ends the script with 0.
npm_package() {
  local folder="$1"
  shift
  if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
    echo "SKIP: node or npm is not installed"
    exit 0
  fi
  mkdir -p "$folder"
  local package missing=0
  for package in "$@"; do
    [ -d "$folder/node_modules/${package%@*}" ] || missing=1
  done
  [ "$missing" = 0 ] && return 0
  if ! (cd "$folder" && flock "$folder/.install-lock" \
        timeout 240 npm install --no-audit --no-fund --silent "$@") >"$folder/npm.log" 2>&1; then
    echo "SKIP: npm could not install $* (see $folder/npm.log)"
    exit 0
  fi
}
