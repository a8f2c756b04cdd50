# The program's tests start the vesk executable; those that need a screen
# run again under Xvfb (label gl) and skip without one.
find_package(Qt5 5.15 REQUIRED COMPONENTS Test)
target_link_libraries(test_App PRIVATE Qt5::Test)
add_dependencies(test_App vesk)
target_compile_definitions(test_App PRIVATE VESK_BINARY="$<TARGET_FILE:vesk>")
# The program run in-process draws its 3-D view from the assets beside it.
include(VeskRenderingAssets)
vesk_rendering_assets(test_App)
add_test(NAME App.OnScreenUnderXvfb
  COMMAND ${VESK_XVFB_RUN} $<TARGET_FILE:test_App> --gtest_filter=ProgramOnScreen.*)
set_tests_properties(App.OnScreenUnderXvfb PROPERTIES LABELS "App;gl" ENVIRONMENT "QT_QPA_PLATFORM=xcb" TIMEOUT 300)
