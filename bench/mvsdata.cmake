# The MRF data term of one view (multi-view stereo), in seconds per
# megapixel-view, beside OpenCV's semi-global matcher on the same rectified
# pair when OpenCV is installed.
if(TARGET VeskBramor AND TARGET VeskTestSupport)
  vesk_add_benchmark(bench_mrf_data VeskBramor VeskTestSupport)
  target_include_directories(bench_mrf_data PRIVATE "${PROJECT_SOURCE_DIR}/tests")
  if(OpenCV_FOUND)
    target_include_directories(bench_mrf_data PRIVATE ${OpenCV_INCLUDE_DIRS})
    target_link_libraries(bench_mrf_data PRIVATE ${OpenCV_LIBS})
    target_compile_definitions(bench_mrf_data PRIVATE VESK_BENCH_OPENCV=1)
  endif()
endif()
