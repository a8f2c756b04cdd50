# The screened Poisson mesher: a command-line run for the side-by-side
# script (bench/poisson-peers.sh) and a Google Benchmark of the driver.
if(TARGET poisson-reconstruction)
  add_executable(poisson_mesher poisson_mesher.cpp)
  target_link_libraries(poisson_mesher PRIVATE poisson-reconstruction)
  vesk_add_benchmark(bench_poisson poisson-reconstruction)
endif()
