# Level curves of a 10 M-triangle mesh beside CGAL's Polygon_mesh_slicer
# (linked here only): one run of contour_bench prints the table.
if(TARGET Output)
  find_package(CGAL QUIET)
  if(CGAL_FOUND)
    add_executable(contour_bench contour_bench.cpp)
    target_link_libraries(contour_bench PRIVATE Output CGAL::CGAL)
  endif()
endif()

# Contours of an elevation GeoTIFF written as DXF, for bench/contour-peers.py
# (beside gdal_contour writing DXF, a shapefile and a GeoPackage).
if(TARGET InterfaceCore AND TARGET Output)
  add_executable(dem_contour_tool dem_contour_tool.cpp)
  target_link_libraries(dem_contour_tool PRIVATE InterfaceCore Output OpenMP::OpenMP_CXX)
endif()
