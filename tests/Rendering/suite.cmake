# The scene's tests read the 3-D view's materials and font beside the test
# program, as the program does beside itself.
include(VeskRenderingAssets)
vesk_rendering_assets(test_Rendering)

# The tests that draw, on a real X server (Xvfb) with Mesa's software
# OpenGL; run in-process without a display they skip.
find_program(XVFB_RUN xvfb-run)
if(XVFB_RUN)
  add_test(NAME Rendering.SceneUnderXvfb
    COMMAND ${XVFB_RUN} -a -s "-screen 0 1920x1080x24" $<TARGET_FILE:test_Rendering>
            "--gtest_filter=OgreScene.*:OgreSceneObjects.*:OffscreenCapture.*:CloudRenderObjects.*:MeshRenderObjects.*:RenderDocument.*:Viewport.*:RenderLoop.*")
  set_tests_properties(Rendering.SceneUnderXvfb PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=xcb" LABELS "Rendering;gl" TIMEOUT 600)
endif()

# The camera key tests read the embedded default settings and their ranges.
target_link_libraries(test_Rendering PRIVATE InterfaceSettings)
