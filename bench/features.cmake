# Feature extraction and matching beside OpenCV (SIFT, BFMatcher, USAC).
# COLMAP is run by bench/run-colmap-features.sh, which installs it.
find_package(OpenCV QUIET COMPONENTS core imgproc imgcodecs features2d calib3d)
if(TARGET DozuViD AND OpenCV_FOUND)
  vesk_add_benchmark(bench_features DozuViD ${OpenCV_LIBS})
  target_include_directories(bench_features PRIVATE ${OpenCV_INCLUDE_DIRS})
endif()
