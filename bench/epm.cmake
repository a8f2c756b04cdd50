# The edge-preserving mesher beside CGAL's Delaunay tetrahedralization and
# libmaxflow (linked here and in the tests only), with the whole mesher's
# time and peak RSS: one run of epm_bench prints the table.
if(TARGET edge-preserving-meshing)
  find_package(CGAL QUIET)
  find_package(PkgConfig QUIET)
  if(PkgConfig_FOUND)
    pkg_check_modules(EPM_MAXFLOW QUIET IMPORTED_TARGET maxflow)
  endif()
  if(CGAL_FOUND AND EPM_MAXFLOW_FOUND)
    add_executable(epm_bench epm_bench.cpp)
    target_link_libraries(epm_bench PRIVATE edge-preserving-meshing VeskTestSupport CGAL::CGAL PkgConfig::EPM_MAXFLOW)
    target_include_directories(epm_bench PRIVATE "${PROJECT_SOURCE_DIR}/tests")
  endif()
  # The tetrahedralization alone beside CGAL's sequential one and its
  # parallel one over TBB (here only: the programs do not use TBB).
  find_package(TBB CONFIG QUIET)
  if(CGAL_FOUND AND TARGET TBB::tbb)
    add_executable(delaunay_bench delaunay_bench.cpp)
    target_link_libraries(delaunay_bench PRIVATE edge-preserving-meshing VeskTestSupport CGAL::CGAL TBB::tbb TBB::tbbmalloc)
    target_compile_definitions(delaunay_bench PRIVATE CGAL_LINKED_WITH_TBB)
    target_include_directories(delaunay_bench PRIVATE "${PROJECT_SOURCE_DIR}/tests")
  endif()
endif()

# The mesher's lines of sight alone (Google Benchmark).
if(TARGET edge-preserving-meshing AND TARGET VeskCore)
  vesk_add_benchmark(bench_epm edge-preserving-meshing VeskCore)
  target_include_directories(bench_epm PRIVATE "${PROJECT_SOURCE_DIR}/tests")
endif()
