# The rendered-scene tests of feature extraction, matching, relative orientation and the engine.
vesk_suite_uses_scenes(DozuViD FIXTURES scene_object_ring scene_object_ring_distorted scene_aerial_grid scene_facade_walk scene_markers
                       scene_markers_distorted MATCHING "Rendered")
# OpenCV's SIFT is the reference of the repeatability report.
find_package(OpenCV QUIET COMPONENTS core features2d)
if(TARGET test_DozuViD AND OpenCV_FOUND)
  target_link_libraries(test_DozuViD PRIVATE ${OpenCV_LIBS})
  target_include_directories(test_DozuViD PRIVATE ${OpenCV_INCLUDE_DIRS})
  target_compile_definitions(test_DozuViD PRIVATE VESK_HAVE_OPENCV_FEATURES=1)
endif()
# The cluster tests' synthetic problems (tests/support/CMakeLists.txt).
target_link_libraries(test_DozuViD PRIVATE VeskClusterScene)
