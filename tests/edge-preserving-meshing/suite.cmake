# Reference solvers, in the tests only: Debian's libmaxflow and Boost.Graph
# for the max flow, CGAL for the Delaunay tetrahedralization.
find_package(PkgConfig REQUIRED)
pkg_check_modules(MAXFLOW REQUIRED IMPORTED_TARGET maxflow)
find_package(Boost REQUIRED)
target_link_libraries(test_edge-preserving-meshing PRIVATE PkgConfig::MAXFLOW Boost::boost)
# Boost.Graph's own code trips g++'s uninitialised-use analysis.
set_source_files_properties("${CMAKE_CURRENT_SOURCE_DIR}/edge-preserving-meshing/gc/Flow/General/BoykovKolmogorovBoostTest.cpp"
                            PROPERTIES COMPILE_OPTIONS "-Wno-maybe-uninitialized")
find_package(CGAL REQUIRED)
target_link_libraries(test_edge-preserving-meshing PRIVATE CGAL::CGAL)
# Poisson meshes the same samples in the sharp-edge comparison.
target_link_libraries(test_edge-preserving-meshing PRIVATE poisson-reconstruction)
# The object-ring scene's true surfaces resampled with its cameras.
vesk_suite_uses_scenes(edge-preserving-meshing FIXTURES scene_object_ring MATCHING "RenderedScene")
