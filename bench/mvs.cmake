# Multi-view stereo on the full-size object ring: time, peak RSS, points,
# accuracy and completeness against the scene's truth (bench/mvs_bench.cpp).
if(TARGET VeskBramor)
  add_executable(mvs_bench mvs_bench.cpp)
  target_link_libraries(mvs_bench PRIVATE VeskBramor VeskTestSupport OpenMP::OpenMP_CXX)
  target_include_directories(mvs_bench PRIVATE "${PROJECT_SOURCE_DIR}/tests" "${PROJECT_SOURCE_DIR}/tests/VeskBramor")
endif()
