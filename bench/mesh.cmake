# Mesh modules and mesh files: a Google Benchmark of our own code and a
# command-line tool for the side-by-side script bench/mesh-peers.py, which
# runs Open3D and meshlab on the same meshes.
if(TARGET VeskCore)
  vesk_add_benchmark(bench_mesh VeskCore)
  target_include_directories(bench_mesh PRIVATE "${PROJECT_SOURCE_DIR}/tests")
  add_executable(mesh_bench_tool mesh_bench_tool.cpp)
  target_link_libraries(mesh_bench_tool PRIVATE VeskCore)
  target_include_directories(mesh_bench_tool PRIVATE "${PROJECT_SOURCE_DIR}/tests")
endif()
