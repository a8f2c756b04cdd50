# OpenCV reads the photos and its ArUco module is the detection peer (tests
# only); the landed dictionary is read with the project's MIB reader.
find_package(OpenCV REQUIRED COMPONENTS core imgproc imgcodecs aruco)
target_link_libraries(test_MarkerDetector PRIVATE ${OpenCV_LIBS} photoconsistency)
target_include_directories(test_MarkerDetector PRIVATE ${OpenCV_INCLUDE_DIRS})
vesk_suite_uses_scenes(MarkerDetector FIXTURES scene_coded_targets scene_object_ring MATCHING "Rendered")
