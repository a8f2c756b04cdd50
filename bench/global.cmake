# Global against incremental orientation on one synthetic problem, with the
# tests' scene fixtures (tracks of known cameras, noise and outliers).
if(TARGET DozuViD AND TARGET VeskTestSupport)
  add_executable(bench_global bench_global.cpp "${PROJECT_SOURCE_DIR}/tests/DozuViD/Clusterization/ClusterScene.cpp")
  target_include_directories(bench_global PRIVATE "${PROJECT_SOURCE_DIR}/tests/DozuViD/Clusterization")
  target_link_libraries(bench_global PRIVATE DozuViD VeskTestSupport)
endif()
