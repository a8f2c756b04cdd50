# The MRF label optimiser of the depth maps (host and emulated device), in
# seconds per megapixel at the refinement's defaults (6 labels, 30 passes).
if(TARGET UntitledProject)
  vesk_add_benchmark(bench_mrf UntitledProject)
endif()
