# The engine drivers and the project's saves under ThreadSanitizer, in the
# normal build: the tests that start a driver, stop it, and take its results
# back on the creator's thread, and those that save (and autosave) a project
# on a worker thread while the GUI thread waits. Their programs compile the
# test files and the libraries of the drivers, the project and its commands
# and settings with the sanitizer (<LIBRARY>_tsan, cmake/VeskHelpers.cmake);
# the engines link as they are, as their parallel loops run on one thread
# here (libgomp is not instrumented), so that the reports are about the
# drivers' own threads. The tests are labelled tsan and named tsan.<Test>;
# scripts/run-tsan-tests runs them, and fails on the first report.
#
# The batch runner's tests stay out: the runner is a QThread that receives
# queued events, and Qt's own locks (event queue, connection lists,
# QThread::wait) are out of the sanitizer's sight in the uninstrumented Qt
# Core, so it would report Qt's internals. The drivers' threads and hand-over
# use standard primitives it sees; the one Qt internal they meet, a queued
# signal's event, is suppressed in scripts/tsan.supp.
if(NOT VESK_TSAN_TESTS)
  return()
endif()
foreach(lib ${VESK_TSAN_LIBRARIES})
  if(NOT TARGET ${lib}_tsan)
    return()
  endif()
endforeach()

# The caller's TSAN_OPTIONS come after these, and so prevail.
set(tsan_options
  "TSAN_OPTIONS=string_prepend:halt_on_error=1 second_deadlock_stack=1 suppressions=${PROJECT_SOURCE_DIR}/scripts/tsan.supp ")

# vesk_add_tsan_program(LIBRARY FILTER gtest-filter SOURCES ... [DEPS ...]):
# tsan_<LIBRARY> from the suite's SOURCES, its tests those of the filter.
function(vesk_add_tsan_program lib)
  cmake_parse_arguments(ARG "" "FILTER" "SOURCES;DEPS" ${ARGN})
  set(exe tsan_${lib})
  list(TRANSFORM ARG_SOURCES PREPEND "${CMAKE_CURRENT_SOURCE_DIR}/${lib}/")
  add_executable(${exe} ${ARG_SOURCES})
  target_include_directories(${exe} PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}")
  foreach(copy ${VESK_TSAN_LIBRARIES})
    target_sources(${exe} PRIVATE $<TARGET_OBJECTS:${copy}_tsan>)
    target_link_libraries(${exe} PRIVATE ${copy})
  endforeach()
  target_link_libraries(${exe} PRIVATE ${lib} ${ARG_DEPS} VeskTestSupport VeskTestStartup
                        GTest::gtest GTest::gmock GTest::gtest_main)
  vesk_test_program_options(${exe})
  target_compile_options(${exe} PRIVATE ${VESK_TSAN_COMPILE_OPTIONS})
  target_link_options(${exe} PRIVATE -fsanitize=thread)
  gtest_discover_tests(${exe}
    DISCOVERY_MODE PRE_TEST
    TEST_PREFIX "tsan."
    TEST_FILTER "${ARG_FILTER}"
    WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}"
    PROPERTIES LABELS tsan ENVIRONMENT OMP_NUM_THREADS=1 ENVIRONMENT_MODIFICATION "${tsan_options}")
endfunction()

# The truncated-photo run orients the whole ring to show a decoder's error,
# not the drivers' threads: on one thread under the sanitizer it outlasts its
# own ten-minute deadline. The normal programs run it.
vesk_add_tsan_program(InterfaceCore
  FILTER "EngineDriver.*:MiravelDriver.*:BramorDriver.*:DriversOnTheObjectRingProject.*:MiravelDriverOnTheObjectRing.*-MiravelDriverOnTheObjectRing.ATruncatedPhotoIsSkippedAndTheOrientationIsKept"
  SOURCES EngineDriverTest.cpp DriverFaultsTest.cpp DriverTerminateTest.cpp BatchRunnerTest.cpp InterfaceTestSupport.cpp
  DEPS Qt5::Widgets VeskWorkspaceTestSupport)
vesk_add_tsan_program(Workspace
  FILTER "DocumentFile_.*"
  SOURCES WorkspaceDocumentFileTest.cpp
  DEPS VeskWorkspaceTestSupport)

# The tests on the object ring wait for its scenes, and have the time of
# their normal programs' runs under the sanitizer's cost.
set(hook "${CMAKE_CURRENT_BINARY_DIR}/tsan_InterfaceCore_scenes.cmake")
file(WRITE "${hook}"
  "foreach(t IN LISTS tsan_InterfaceCore_TESTS)\n"
  "  if(t MATCHES [==[OnTheObjectRing]==])\n"
  "    set_tests_properties(\"\${t}\" PROPERTIES FIXTURES_REQUIRED [==[scene_object_ring;scene_object_ring_distorted]==]\n"
  "      TIMEOUT 1500)\n"
  "  endif()\n"
  "endforeach()\n")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${hook}")
