# The mesh volume of the measurement tools beside CGAL's
# Polygon_mesh_processing::volume (linked here only): one run of
# mesh_volume_bench prints the table.
if(TARGET VeskBramor)
  find_package(CGAL QUIET)
  if(CGAL_FOUND)
    add_executable(mesh_volume_bench mesh_volume_bench.cpp)
    target_link_libraries(mesh_volume_bench PRIVATE VeskBramor CGAL::CGAL OpenMP::OpenMP_CXX)
  endif()
endif()
# The volume against a plane: a command-line tool for the side-by-side
# script bench/plane-volume-peers.py (Open3D's Poisson surface and volume).
if(TARGET InterfaceCore)
  add_executable(plane_volume_tool plane_volume_tool.cpp)
  target_link_libraries(plane_volume_tool PRIVATE InterfaceCore)
endif()
