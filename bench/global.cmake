# Global against incremental orientation on one synthetic problem, with the
# tests' scene fixtures (tracks of known cameras, noise and outliers).
if(TARGET VeskClusterScene)
  add_executable(bench_global bench_global.cpp)
  target_link_libraries(bench_global PRIVATE VeskClusterScene)
endif()
