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
# The Herz-Jesus tests share one matching of the set's photographs
# (tests/DozuViD/PhotoSelfCalibrationTest.cpp): the photos-alone test
# matches them and keeps the file, the other three read it.
set(hook "${CMAKE_CURRENT_BINARY_DIR}/test_DozuViD_herzjesus.cmake")
file(WRITE "${hook}"
  "foreach(t IN LISTS test_DozuViD_TESTS)\n"
  "  if(t MATCHES [==[^StrechaHerzJesus\\.]==])\n"
  "    set_tests_properties(\"\${t}\" PROPERTIES ENVIRONMENT\n"
  "      [==[VESK_HERZJESUS_MATCHING=${CMAKE_BINARY_DIR}/test-artifacts/herzjesus/MiravelMatching.bin]==])\n"
  "    if(t STREQUAL [==[StrechaHerzJesus.PhotosAloneRefineTheGuessedFocalLength]==])\n"
  "      set_tests_properties(\"\${t}\" PROPERTIES FIXTURES_SETUP herzjesus_matching)\n"
  "    else()\n"
  "      set_tests_properties(\"\${t}\" PROPERTIES FIXTURES_REQUIRED herzjesus_matching)\n"
  "    endif()\n"
  "  endif()\n"
  "endforeach()\n")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${hook}")
# The whole object ring's matchings, plain and distorted, shared by the
# tests that orient those photographs (tests/support/SharedMatching.h): the
# subset tests of the whole ring match them and keep the files; the global
# orientation and the batch runner's tests of the whole ring
# (tests/InterfaceCore/suite.cmake) read them. The run without EXIF focal
# length matches for itself: from an imported matching its focal length
# goes astray.
set(hook "${CMAKE_CURRENT_BINARY_DIR}/test_DozuViD_ring_matching.cmake")
file(WRITE "${hook}"
  "foreach(t IN LISTS test_DozuViD_TESTS)\n"
  "  if(t MATCHES [==[^ObjectRing/RenderedRingSubsets\\.SelfCalibrationStaysNearTheTruth/AllViews( |$)]==])\n"
  "    set_tests_properties(\"\${t}\" PROPERTIES FIXTURES_SETUP ring_matching\n"
  "      ENVIRONMENT [==[VESK_RING_MATCHING=${CMAKE_BINARY_DIR}/test-artifacts/ring/MiravelMatching.bin]==])\n"
  "  elseif(t MATCHES [==[^ObjectRing/RenderedRingSubsets\\.SelfCalibrationStaysNearTheTruth/DistortedAllViews( |$)]==])\n"
  "    set_tests_properties(\"\${t}\" PROPERTIES FIXTURES_SETUP ring_distorted_matching\n"
  "      ENVIRONMENT [==[VESK_RING_DISTORTED_MATCHING=${CMAKE_BINARY_DIR}/test-artifacts/ring-distorted/MiravelMatching.bin]==])\n"
  "  elseif(t STREQUAL [==[RenderedMiravel.OrientsTheObjectRingGlobally]==])\n"
  "    set_tests_properties(\"\${t}\" PROPERTIES FIXTURES_REQUIRED ring_matching\n"
  "      ENVIRONMENT [==[VESK_RING_MATCHING=${CMAKE_BINARY_DIR}/test-artifacts/ring/MiravelMatching.bin]==])\n"
  "  endif()\n"
  "endforeach()\n")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${hook}")
