# Coded-target detection over the full-size coded_targets views beside
# OpenCV's ArUco with the same codes, in one run (markers_bench.cpp):
#   tools/scenes/render-scene coded_targets --size full --photos-tool build/tools/scenes/vesk-scene-photos
#   build/bench/markers_bench SCENE_FOLDER [--threads 8] [--repeat 3]
find_package(OpenCV QUIET COMPONENTS core imgproc imgcodecs aruco)
if(TARGET MarkerDetector AND TARGET photoconsistency AND OpenCV_FOUND)
  add_executable(markers_bench markers_bench.cpp)
  target_link_libraries(markers_bench PRIVATE MarkerDetector photoconsistency VeskTestPaths ${OpenCV_LIBS})
  target_include_directories(markers_bench PRIVATE ${OpenCV_INCLUDE_DIRS} "${PROJECT_SOURCE_DIR}/tests"
                             "${PROJECT_SOURCE_DIR}/tests/MarkerDetector")
endif()
