# Sourced by the batch host's test scripts.
# batch_file FILE [PHASE] [ENTRIES] [CATEGORIES] [THREADS] [PRESET]: a batch
# file of PHASE (default the orientation) on photos/ into out/ with THREADS
# threads (default 2) and the shipped close-range orientation preset PRESET
# (default "Default"), with ENTRIES (more <Entry> lines) in its category and
# CATEGORIES (whole <Category> elements, whose values win over the presets')
# after it.
batch_file() {
  cat > "$1" <<XML
<?xml version="1.0"?>
<Settings>
 <Category name="Batch">
  <Entry key="InputDirectory" value="photos"/>
  <Entry key="OutputDirectory" value="out"/>
  <Entry key="Phase" value="${2:-Miravel}"/>
  <Entry key="Threads" value="${5:-2}"/>
  <Entry key="MiravelPresetCategory" value="Close Range"/>
  <Entry key="MiravelPresetName" value="${6:-Default}"/>
  ${3:-}
 </Category>
 ${4:-}
</Settings>
XML
}
# quick_dense: a Stereo category for jobs whose files matter and not their
# dense cloud: the smallest matching window and fusion volume and few label
# passes, about half the two-phase job's time with the preset's values.
quick_dense() {
  cat <<XML
<Category name="Stereo">
  <Entry key="WindowSize" value="3"/>
  <Entry key="MRFIterations" value="5"/>
  <Entry key="NumberOfBins" value="128"/>
  <Entry key="NumberOfBinsMin" value="128"/>
 </Category>
XML
}

# lacks GREP_ARGS...: fails when grep finds a match. A bare "! grep" fails
# no script under set -e: an inverted command never stops it.
lacks() {
  ! grep "$@" > /dev/null
}
