# Model and point-cloud files: formats_bench writes and reads 10 M coloured
# points with intensities in every point format and exports a textured mesh
# as COLLADA, beside Open3D and `assimp export` on the same data, in one run:
#   build/bench/formats_bench [--points N] [--triangles T] [--folder F]
if(TARGET VeskIO)
  add_executable(formats_bench formats_bench.cpp)
  target_link_libraries(formats_bench PRIVATE VeskIO)
  target_include_directories(formats_bench PRIVATE "${PROJECT_SOURCE_DIR}/tests")
endif()
