# The runner and the drivers on the rendered object ring.
vesk_suite_uses_scenes(InterfaceCore FIXTURES scene_object_ring scene_object_ring_distorted MATCHING "OnTheObjectRing")
# The orthophoto on the rendered aerial grid.
vesk_suite_uses_scenes(InterfaceCore FIXTURES scene_aerial_grid MATCHING "OnTheAerialGrid")
# The batch runner's coordinate systems on the geotagged aerial grid.
vesk_suite_uses_scenes(InterfaceCore FIXTURES scene_aerial_grid_utm MATCHING "OnTheGeotaggedGrid")

set(hook "${CMAKE_CURRENT_BINARY_DIR}/test_InterfaceCore_ring_project.cmake")
file(WRITE "${hook}"
  "foreach(t IN LISTS test_InterfaceCore_TESTS)\n"
  "  if(t MATCHES [==[^BatchRunnerOnTheObjectRing\\.AFailingFile]==])\n"
  "    set_tests_properties(\"\${t}\" PROPERTIES TIMEOUT 3000)\n"
  "  elseif(t MATCHES [==[^DriversOnTheObjectRingProject\\.]==])\n"
  "    set_tests_properties(\"\${t}\" PROPERTIES TIMEOUT 1500)\n"
  "  endif()\n"
  "endforeach()\n")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${hook}")

# The elevation model of the batch runner's aerial grid project (kept by
# tools.BatchRunsTheAerialGrid).
set(hook "${CMAKE_CURRENT_BINARY_DIR}/test_InterfaceCore_aerial_project.cmake")
file(WRITE "${hook}"
  "foreach(t IN LISTS test_InterfaceCore_TESTS)\n"
  "  if(t MATCHES [==[^OrthoPhotoOnTheAerialGridProject\\.]==])\n"
  "    set_tests_properties(\"\${t}\" PROPERTIES FIXTURES_REQUIRED [==[scene_aerial_grid;aerial_batch_project]==]\n"
  "      ENVIRONMENT [==[VESK_AERIAL_BATCH_PROJECT=${CMAKE_BINARY_DIR}/test-artifacts/aerial-batch/sample.cvn]==])\n"
  "  endif()\n"
  "endforeach()\n")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${hook}")

# The cloud comparison and Multi-ICP on the dense cloud of the sample job's project (kept
# by tools.BatchRunsTheSampleScene).
set(hook "${CMAKE_CURRENT_BINARY_DIR}/test_InterfaceCore_sample_project.cmake")
file(WRITE "${hook}"
  "foreach(t IN LISTS test_InterfaceCore_TESTS)\n"
  "  if(t MATCHES [==[^(CloudComparisonOnTheSampleProject|MultiIcpOnTheSampleCloud)\\.]==])\n"
  "    set_tests_properties(\"\${t}\" PROPERTIES FIXTURES_REQUIRED sample_batch_project\n"
  "      ENVIRONMENT [==[VESK_SAMPLE_BATCH_PROJECT=${CMAKE_BINARY_DIR}/test-artifacts/sample-batch/sample.cvn]==])\n"
  "  endif()\n"
  "endforeach()\n")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${hook}")

# The batch runner's tests of the whole object ring read the ring's
# matchings that the engine's tests keep (tests/DozuViD/suite.cmake).
set(hook "${CMAKE_CURRENT_BINARY_DIR}/test_InterfaceCore_ring_matching.cmake")
file(WRITE "${hook}"
  "foreach(t IN LISTS test_InterfaceCore_TESTS)\n"
  "  if(t MATCHES [==[^Batch/SelfCalibrationOnTheObjectRing\\.StaysNearTheTruth/AllViews( |$)]==])\n"
  "    set_tests_properties(\"\${t}\" PROPERTIES FIXTURES_REQUIRED ring_matching\n"
  "      ENVIRONMENT [==[VESK_RING_MATCHING=${CMAKE_BINARY_DIR}/test-artifacts/ring/MiravelMatching.bin]==])\n"
  "  elseif(t MATCHES [==[^Batch/SelfCalibrationOnTheObjectRing\\.StaysNearTheTruth/DistortedAllViews( |$)]==])\n"
  "    set_tests_properties(\"\${t}\" PROPERTIES FIXTURES_REQUIRED ring_distorted_matching\n"
  "      ENVIRONMENT [==[VESK_RING_DISTORTED_MATCHING=${CMAKE_BINARY_DIR}/test-artifacts/ring-distorted/MiravelMatching.bin]==])\n"
  "  endif()\n"
  "endforeach()\n")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${hook}")

# The test helpers start a QApplication, which the dialogs' suite shares.
find_package(Qt5 5.15 REQUIRED COMPONENTS Widgets)
target_link_libraries(test_InterfaceCore PRIVATE Qt5::Widgets VeskInterfaceTestSupport)
# The update checker's tests sign their installers with libsodium.
find_library(SODIUM_TEST_LIBRARY NAMES sodium REQUIRED)
target_link_libraries(test_InterfaceCore PRIVATE ${SODIUM_TEST_LIBRARY})

# The FBX export is read back through Assimp's importer.
find_package(assimp REQUIRED)
target_link_libraries(test_InterfaceCore PRIVATE assimp::assimp)
