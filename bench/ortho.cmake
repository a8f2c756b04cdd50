# An orthophoto of the aerial grid's true mesh and cameras beside gdalwarp
# warping the same photographs through geolocation arrays: times, ratio and
# peak memory; then its LZW GeoTIFF beside gdal_translate's.
# bench/ortho-dense-stage.sh adds the project's dense stage on the same
# photographs and the goals.
if(TARGET InterfaceCore AND TARGET VeskTestSupport)
  add_executable(ortho_bench ortho_bench.cpp)
  target_link_libraries(ortho_bench PRIVATE InterfaceCore VeskTestSupport OpenMP::OpenMP_CXX)
  target_include_directories(ortho_bench PRIVATE "${PROJECT_SOURCE_DIR}/tests" "${PROJECT_SOURCE_DIR}/tests/VeskBramor")
endif()
