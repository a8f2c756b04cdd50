# Incremental orientation of a synthetic block; COLMAP's mapper runs beside
# it in bench/run-colmap-mapper.sh, which installs it.
if(TARGET DozuViD AND TARGET VeskTestSupport)
  add_executable(incremental_bench incremental_bench.cpp)
  target_include_directories(incremental_bench PRIVATE "${PROJECT_SOURCE_DIR}/tests")
  target_link_libraries(incremental_bench PRIVATE DozuViD VeskTestSupport)
endif()
