# The scene's tests read the 3-D view's materials and font beside the test
# program, as the program does beside itself.
include(VeskRenderingAssets)
vesk_rendering_assets(test_Rendering)

# The whole suite once more on a real X server (Xvfb) with Mesa's software
# OpenGL: the tests that draw skip in-process without a display and run here.
if(VESK_XVFB_RUN)
  add_test(NAME Rendering.SceneUnderXvfb
    COMMAND ${VESK_XVFB_RUN} $<TARGET_FILE:test_Rendering>)
  set_tests_properties(Rendering.SceneUnderXvfb PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=xcb" LABELS "Rendering;gl" TIMEOUT 600)
endif()

# The camera key tests read the embedded default settings and their ranges.
target_link_libraries(test_Rendering PRIVATE InterfaceSettings)
# The scene's pictures are measured through the one pixel-check library.
target_link_libraries(test_Rendering PRIVATE VeskPixelChecks)
