# The program's tests start the vesk executable; those that need a screen
# run again under Xvfb (label gl) and skip without one.
find_package(Qt5 5.15 REQUIRED COMPONENTS Test)
target_link_libraries(test_App PRIVATE Qt5::Test VeskPixelChecks)
add_dependencies(test_App vesk)
# The crash tests start the tests' build of the program, vesk with options
# that crash it and a report that closes itself (tools/DesktopCrashOptions.cpp);
# the shipped one knows none of them.
add_executable(vesk-test-crashes "${CMAKE_CURRENT_SOURCE_DIR}/tools/DesktopCrashOptions.cpp")
target_link_libraries(vesk-test-crashes PRIVATE App)
if(TARGET vesk-webviews)
  add_dependencies(vesk-test-crashes vesk-webviews)
endif()
add_dependencies(test_App vesk-test-crashes)
# The 3-D view's materials and the shipped presets sit beside it.
include(VeskRenderingAssets)
include(VeskPresets)
vesk_rendering_assets(vesk-test-crashes)
vesk_presets(vesk-test-crashes)
target_compile_definitions(VeskTestPaths PRIVATE VESK_CRASH_TEST_PROGRAM_PATH="$<TARGET_FILE:vesk-test-crashes>")
# The tests that start vesk (support/TestPaths.h names it) give it a screen
# of its own, whose display number the server picks itself (no race between
# parallel tests).
# The program run in-process draws its 3-D view from the assets beside it.
include(VeskRenderingAssets)
vesk_rendering_assets(test_App)
add_test(NAME App.OnScreenUnderXvfb
  COMMAND ${VESK_XVFB_RUN} $<TARGET_FILE:test_App> --gtest_filter=ProgramOnScreen.*)
set_tests_properties(App.OnScreenUnderXvfb PROPERTIES LABELS "App;gl" ENVIRONMENT "QT_QPA_PLATFORM=xcb" TIMEOUT 300)

# The whole road from the desktop program: the application in this process
# with the 3-D view's materials and the shipped presets beside the test
# program, the new-project wizard on eight neighbouring views of the sample
# scene, compared with the batch job's project on the same eight
# (tools.BatchRunsEightViewsOfTheSample). The road's wiring is under test,
# not the model: the whole sample job is tools.BatchRunsTheSampleScene's.
include(VeskPresets)
vesk_presets(test_App)
if(VESK_XVFB_RUN)
  set(VESK_ROAD_VIEWS 8)
  set(road_batch "${CMAKE_BINARY_DIR}/test-artifacts/sample-views-batch")
  add_test(NAME tools.BatchRunsEightViewsOfTheSample
    COMMAND bash "${PROJECT_SOURCE_DIR}/tests/tools/batch-views.sh" "${PROJECT_SOURCE_DIR}" "${CMAKE_BINARY_DIR}"
            "${VESK_SCENES_DIR}/sample_ring-test" ${VESK_ROAD_VIEWS} "${road_batch}")
  set_tests_properties(tools.BatchRunsEightViewsOfTheSample PROPERTIES FIXTURES_REQUIRED scene_sample_ring
    FIXTURES_SETUP sample_views_batch_project LABELS tools TIMEOUT 1200)
  add_test(NAME App.WizardRoadUnderXvfb
    COMMAND ${VESK_XVFB_RUN} $<TARGET_FILE:test_App> --gtest_filter=WizardRoad.*)
  set_tests_properties(App.WizardRoadUnderXvfb PROPERTIES LABELS "App;gl" TIMEOUT 3600
    FIXTURES_REQUIRED "scene_sample_ring;sample_views_batch_project"
    ENVIRONMENT "QT_QPA_PLATFORM=xcb;VESK_ROAD_SCENE=${VESK_SCENES_DIR}/sample_ring-test;VESK_ROAD_VIEWS=${VESK_ROAD_VIEWS};VESK_ROAD_BATCH_PROJECT=${road_batch}/sample.cvn")
endif()

# The program links no Qt WebEngine: the web views module brings it in on
# first use.
add_test(NAME App.LinksNoWebEngine COMMAND sh -c "! ldd \"$1\" | grep WebEngine" sh $<TARGET_FILE:vesk>)
set_tests_properties(App.LinksNoWebEngine PROPERTIES LABELS "App")
# Nor FFmpeg: the video libraries are loaded the first time a video is read
# or written.
add_test(NAME App.LinksNoFFmpeg COMMAND sh -c "! ldd \"$1\" | grep -E 'libav(format|codec|util)|libswscale'" sh $<TARGET_FILE:vesk>)
set_tests_properties(App.LinksNoFFmpeg PROPERTIES LABELS "App")
