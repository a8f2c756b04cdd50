# Texturing a dense mesh of the object ring from its full-size photographs:
# time, peak memory and the held-out views' PSNR.
if(TARGET VeskBramor AND TARGET VeskTestSupport)
  add_executable(texture_bench texture_bench.cpp)
  target_link_libraries(texture_bench PRIVATE VeskBramor VeskTestSupport OpenMP::OpenMP_CXX)
  target_include_directories(texture_bench PRIVATE "${PROJECT_SOURCE_DIR}/tests" "${PROJECT_SOURCE_DIR}/tests/VeskBramor")
endif()
