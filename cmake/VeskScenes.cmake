# Rendered scenes with ground truth (tools/scenes) as CTest fixtures.
#
# Each fixture renders one scene at test size (or the size given), or finds
# it in the user's render cache, and links it as
# ${VESK_SCENES_DIR}/<scene>-<size>[-distorted]:
#   scene_object_ring  scene_facade_walk  scene_aerial_grid  scene_markers  scene_coded_targets
#   scene_sample_ring (the sample job's object ring)
#   scene_object_ring_distorted  scene_markers_distorted
#   scene_aerial_grid_utm (the aerial grid in UTM with GPS tags: tools/scenes/geotag-scene)
#   scene_aerial_grid_utm32 (the same placed in UTM zone 32N)
# A suite whose tests read a scene declares it in its suite.cmake:
#   vesk_suite_uses_scenes(DozuViD FIXTURES scene_object_ring [MATCHING regex])
# and reads it with tests/support/RenderedScene.h.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(VESK_SCENES_DIR "${CMAKE_BINARY_DIR}/scenes")
set(VESK_SCENE_JOBS 2 CACHE STRING "POV-Ray processes per scene fixture")
set(VESK_RENDER_SCENE "${PROJECT_SOURCE_DIR}/tools/scenes/render-scene")

function(vesk_add_scene_fixture scene)
  cmake_parse_arguments(ARG "DISTORTED" "SIZE" "" ${ARGN})
  if(NOT ARG_SIZE)
    set(ARG_SIZE test)
  endif()
  set(tag "${scene}-${ARG_SIZE}")
  set(fixture "scene_${scene}")
  if(NOT ARG_SIZE STREQUAL "test")
    set(fixture "${fixture}_${ARG_SIZE}")
  endif()
  set(extra "")
  if(ARG_DISTORTED)
    set(tag "${tag}-distorted")
    set(fixture "${fixture}_distorted")
    set(extra "--distorted")
  endif()
  add_test(NAME scene.${tag}
    COMMAND ${Python3_EXECUTABLE} "${VESK_RENDER_SCENE}" ${scene} --size ${ARG_SIZE} ${extra}
            --jobs ${VESK_SCENE_JOBS} --photos-tool $<TARGET_FILE:vesk-scene-photos>
            --link "${VESK_SCENES_DIR}")
  # The scenes render first: the longest tests wait for them.
  set_tests_properties(scene.${tag} PROPERTIES FIXTURES_SETUP ${fixture} LABELS scenes TIMEOUT 1200 COST 1000)
endfunction()

vesk_add_scene_fixture(object_ring)
vesk_add_scene_fixture(facade_walk)
vesk_add_scene_fixture(aerial_grid)
vesk_add_scene_fixture(markers)
vesk_add_scene_fixture(coded_targets)
vesk_add_scene_fixture(sample_ring)
vesk_add_scene_fixture(object_ring DISTORTED)
vesk_add_scene_fixture(markers DISTORTED)

# The aerial grid placed in WGS 84 / UTM zone 11N (its origin at E 500000,
# N 3700000, 1000 m up) with GPS tags in its photographs:
# ${VESK_SCENES_DIR}/aerial_grid-test-utm, fixture scene_aerial_grid_utm.
add_test(NAME scene.aerial_grid-test-utm
  COMMAND ${Python3_EXECUTABLE} "${PROJECT_SOURCE_DIR}/tools/scenes/geotag-scene" "${VESK_SCENES_DIR}/aerial_grid-test"
          --out "${VESK_SCENES_DIR}/aerial_grid-test-utm" --zone 11 --origin 500000 3700000 1000)
set_tests_properties(scene.aerial_grid-test-utm PROPERTIES FIXTURES_REQUIRED scene_aerial_grid
  FIXTURES_SETUP scene_aerial_grid_utm LABELS scenes TIMEOUT 300)
# The same in WGS 84 / UTM zone 32N (origin at E 500000, N 5550000, 150 m up):
# ${VESK_SCENES_DIR}/aerial_grid-test-utm32, fixture scene_aerial_grid_utm32.
add_test(NAME scene.aerial_grid-test-utm32
  COMMAND ${Python3_EXECUTABLE} "${PROJECT_SOURCE_DIR}/tools/scenes/geotag-scene" "${VESK_SCENES_DIR}/aerial_grid-test"
          --out "${VESK_SCENES_DIR}/aerial_grid-test-utm32" --zone 32 --origin 500000 5550000 150)
set_tests_properties(scene.aerial_grid-test-utm32 PROPERTIES FIXTURES_REQUIRED scene_aerial_grid
  FIXTURES_SETUP scene_aerial_grid_utm32 LABELS scenes TIMEOUT 300)

# The tests of test_<LIBRARY> whose names match the expression (all by
# default) run after the given scene fixtures. Call it after the suite exists
# (suite.cmake is the place); a test matched by two calls needs the fixtures
# of both.
function(vesk_suite_uses_scenes lib)
  cmake_parse_arguments(ARG "" "MATCHING" "FIXTURES" ${ARGN})
  if(NOT ARG_MATCHING)
    set(ARG_MATCHING ".")
  endif()
  # One hook file per call, so that each call's fixtures reach the tests it
  # matches.
  get_property(calls GLOBAL PROPERTY VESK_SCENE_HOOKS_${lib})
  if(NOT calls)
    set(calls 0)
  endif()
  math(EXPR calls "${calls} + 1")
  set_property(GLOBAL PROPERTY VESK_SCENE_HOOKS_${lib} ${calls})
  set(hook "${CMAKE_CURRENT_BINARY_DIR}/test_${lib}_scenes.cmake")
  if(calls GREATER 1)
    set(hook "${CMAKE_CURRENT_BINARY_DIR}/test_${lib}_scenes_${calls}.cmake")
  endif()
  file(WRITE "${hook}"
    "foreach(t IN LISTS test_${lib}_TESTS)\n"
    "  if(t MATCHES [==[${ARG_MATCHING}]==])\n"
    "    set_tests_properties(\"\${t}\" PROPERTIES FIXTURES_REQUIRED [==[${ARG_FIXTURES}]==])\n"
    "  endif()\n"
    "endforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${hook}")
endfunction()

# Compile definitions that let tests/support/RenderedScene.h find the scenes
# and render one that no fixture has rendered yet. They go to the one target
# that compiles tests/support/TestPaths.cpp (VeskTestPaths), which hands them
# to every test through support/TestPaths.h: absolute paths in the flags of
# every test would keep other checkouts from sharing the compiler cache.
function(vesk_scene_definitions target)
  target_compile_definitions(${target} PRIVATE
    VESK_SCENES_FOLDER="${VESK_SCENES_DIR}"
    VESK_PYTHON_PATH="${Python3_EXECUTABLE}"
    VESK_RENDER_SCENE_PATH="${VESK_RENDER_SCENE}"
    VESK_SCENE_PHOTOS_TOOL_PATH="$<TARGET_FILE:vesk-scene-photos>")
endfunction()
