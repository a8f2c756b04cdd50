# Sourced by the benchmarks that need a batch job's project on the
# Herz-Jesus-P8 photographs (../shared/data).
#   herz_project FOLDER PHOTOS BUILD PHASE: FOLDER/herz.cvn made by the batch
#   job of PHASE (Miravel, MiravelStereo) on PHOTOS when it is missing;
#   false when the job failed (its log in FOLDER/batch.log).
herz_project() {
  local folder="$1" photos="$2" build="$3" phase="$4"
  [ -f "$folder/herz.cvn" ] && return 0
  mkdir -p "$folder/photos"
  for f in "$photos"/*.jpg; do ln -sf "$(readlink -f "$f")" "$folder/photos/"; done
  {
    echo '<?xml version="1.0"?>'
    echo '<Settings>'
    echo ' <Category name="Batch">'
    echo "  <Entry key=\"InputDirectory\" value=\"$folder/photos\"/>"
    echo '  <Entry key="OutputDirectory" value="./"/>'
    echo "  <Entry key=\"Phase\" value=\"$phase\"/>"
    echo '  <Entry key="MiravelPresetCategory" value="Close Range"/>'
    echo '  <Entry key="MiravelPresetName" value="Default"/>'
    echo '  <Entry key="StereoPresetCategory" value="Close Range"/>'
    echo '  <Entry key="StereoPresetName" value="Default"/>'
    echo ' </Category>'
    echo '</Settings>'
  } > "$folder/herz.xml"
  (cd "$folder" && QT_QPA_PLATFORM=offscreen "$build/tools/batch/vesk-batch" herz.xml > batch.log 2>&1)
}
