# Level curves of a 10 M-triangle mesh beside CGAL's Polygon_mesh_slicer
# (linked here only): one run of contour_bench prints the table.
if(TARGET Output)
  find_package(CGAL QUIET)
  if(CGAL_FOUND)
    add_executable(contour_bench contour_bench.cpp)
    target_link_libraries(contour_bench PRIVATE Output CGAL::CGAL)
  endif()
endif()
