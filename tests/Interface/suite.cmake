# The runner and the driver on the rendered object ring.
vesk_suite_uses_scenes(Interface FIXTURES scene_object_ring MATCHING "OnTheObjectRing")

# The runner's full run keeps its project after the mesh phase for the
# drivers' terminate test, which runs after it when both are selected (and
# skips without the project).
set(hook "${CMAKE_CURRENT_BINARY_DIR}/test_Interface_ring_project.cmake")
file(WRITE "${hook}"
  "foreach(t IN LISTS test_Interface_TESTS)\n"
  "  if(t MATCHES [==[^BatchRunnerOnTheObjectRing\\.AFailingFile]==])\n"
  "    set_tests_properties(\"\${t}\" PROPERTIES TIMEOUT 3000)\n"
  "  elseif(t MATCHES [==[^DriversOnTheObjectRingProject\\.]==])\n"
  "    set_tests_properties(\"\${t}\" PROPERTIES DEPENDS BatchRunnerOnTheObjectRing.AFailingFileStopsAloneAndEveryGoodPhaseIsSaved TIMEOUT 1500)\n"
  "  endif()\n"
  "endforeach()\n")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${hook}")

# The main window's tests drive it with QTest.
find_package(Qt5 5.15 REQUIRED COMPONENTS Test)
target_link_libraries(test_Interface PRIVATE Qt5::Test)
# The window's tests name the application object, which the batch dialogs'
# test fakes under the same name: they compile apart from the batches.
file(GLOB window_tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/Interface/MainWindow*.cpp"
     "${CMAKE_CURRENT_SOURCE_DIR}/Interface/Window*.cpp")
set_source_files_properties(${window_tests} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)

# The application object's tests name the global Application class, which
# other test files' helpers shadow; they compile on their own.
set(shell_tests ApplicationTest ApplicationFixture TranslationsTest)
list(TRANSFORM shell_tests PREPEND "${CMAKE_CURRENT_SOURCE_DIR}/Interface/")
list(TRANSFORM shell_tests APPEND ".cpp")
set_source_files_properties(${shell_tests} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)

# The window's tests once more as a person sees it: a real X server (Xvfb),
# the xcb platform, screenshots checked by their pixels.
find_program(XVFB_RUN xvfb-run)
if(XVFB_RUN)
  add_test(NAME Interface.MainWindowUnderXvfb
    COMMAND ${XVFB_RUN} -a -s "-screen 0 1920x1080x24" $<TARGET_FILE:test_Interface>
            "--gtest_filter=MainWindow*:FileMenu*:MessageBoxes*:UserDialogs*:LogDock*:Workflow*:TimedConfirm*")
  set_tests_properties(Interface.MainWindowUnderXvfb PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=xcb" LABELS "Interface;gui" TIMEOUT 600)
endif()
