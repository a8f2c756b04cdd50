# The filter dialogs' work without their windows: a command-line tool for
# the side-by-side script bench/filters-peers.py, which runs meshlabserver's
# Laplacian smoothing and Open3D's voxel_down_sample on the same data.
if(TARGET Commands AND TARGET VeskTestSupport)
  add_executable(filter_bench_tool filter_bench_tool.cpp)
  target_link_libraries(filter_bench_tool PRIVATE Commands Workspace VeskBramor)
  target_include_directories(filter_bench_tool PRIVATE "${PROJECT_SOURCE_DIR}/tests")
endif()
