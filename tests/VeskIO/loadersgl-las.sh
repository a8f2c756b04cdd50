#!/usr/bin/env bash
# Reads a LAS file with the npm package @loaders.gl/las and prints
# "RESULT count sumX sumY sumZ sumIntensity sumRed sumGreen sumBlue".
# The package is installed into the build folder given (once); without node,
# npm or the registry the script prints a line beginning "SKIP:" and ends 0.
#   loadersgl-las.sh FILE.las NODE_FOLDER
set -u
file="$1"
folder="$2"
source "$(dirname "$0")/npm-package.sh"
npm_package "$folder" @loaders.gl/las@4 @loaders.gl/core@4
cd "$folder" && node -e '
const fs = require("fs");
const {parse} = require("@loaders.gl/core");
const {LASLoader} = require("@loaders.gl/las");
(async () => {
  const data = await parse(fs.readFileSync(process.argv[1]), LASLoader, {worker: false, las: {shape: "mesh", colorDepth: "auto"}});
  const a = data.attributes;
  const p = a.POSITION.value, n = p.length / 3;
  const s = [0, 0, 0, 0, 0, 0, 0];
  for (let i = 0; i < n; ++i) for (let k = 0; k < 3; ++k) s[k] += p[3 * i + k];
  if (a.intensity) for (let i = 0; i < n; ++i) s[3] += a.intensity.value[i];
  if (a.COLOR_0) { const c = a.COLOR_0.value, size = a.COLOR_0.size;
    for (let i = 0; i < n; ++i) for (let k = 0; k < 3; ++k) s[4 + k] += c[size * i + k]; }
  console.log("HEADER", JSON.stringify(data.header || data.loaderData || {}).slice(0, 400));
  console.log("RESULT", n, s.map(v => v.toFixed(6)).join(" "));
})().catch(e => { console.error(e); process.exit(1); });
' "$file"
