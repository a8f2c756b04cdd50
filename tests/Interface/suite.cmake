# The dialogs' tests share the drivers' test helpers.
# The X11 probe's test compiles alone (the X11 headers' macros).
set_source_files_properties("${CMAKE_CURRENT_SOURCE_DIR}/Interface/Shell/GlxOpenGLProbeTest.cpp"
                            PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
target_link_libraries(test_Interface PRIVATE VeskInterfaceTestSupport)

# The main window's tests drive it with QTest.
find_package(Qt5 5.15 REQUIRED COMPONENTS Test)
target_link_libraries(test_Interface PRIVATE Qt5::Test)
# The Help menu's test records the desktop's URL handler calls in a QObject.
set_target_properties(test_Interface PROPERTIES AUTOMOC ON)
# The window's tests once more as a person sees it: a real X server (Xvfb),
# the xcb platform, screenshots checked by their pixels.
if(VESK_XVFB_RUN)
  add_test(NAME Interface.MainWindowUnderXvfb
    COMMAND ${VESK_XVFB_RUN} $<TARGET_FILE:test_Interface>
            "--gtest_filter=MainWindow*:IcpWizard*:FileMenu*:EditMenu*:HelpMenu*:MessageBoxes*:UserDialogs*:LogDock*:Workflow*:TimedConfirm*:PrintMarkers*:NewObject*:Utils_*:Drops*:Imports*:DragAndDrop*:ToolsMenu*:ToolsImages*:SceneMenu*:ScreenShot*:Keypoints*:KeyPointDialog*:KeyPointEditDialog*:MeasurementsDockWindow_*:TransformObjectsWindow_*:MoveObjectsWindow_*:LevelCurvesWindow_*")
  set_tests_properties(Interface.MainWindowUnderXvfb PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=xcb" LABELS "Interface;gui" TIMEOUT 600)
endif()

# The wait on a future keeps user input back: keys typed on a real X
# server (xdotool) during the wait.
if(VESK_XVFB_RUN)
  add_test(NAME Interface.WaitUnderXvfb
    COMMAND ${VESK_XVFB_RUN} $<TARGET_FILE:test_Interface> "--gtest_filter=WaitForFuture*")
  set_tests_properties(Interface.WaitUnderXvfb PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=xcb" LABELS "Interface;gui" TIMEOUT 120)
endif()

# The 3-D view in the window: its materials and font beside the test
# program, on a real X server with Mesa's software OpenGL.
include(VeskRenderingAssets)
vesk_rendering_assets(test_Interface)
if(VESK_XVFB_RUN)
  add_test(NAME Interface.ViewUnderXvfb
    COMMAND ${VESK_XVFB_RUN} $<TARGET_FILE:test_Interface> "--gtest_filter=View3D*:ProgramView*:GlxOpenGLProbe*")
  set_tests_properties(Interface.ViewUnderXvfb PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=xcb" LABELS "Interface;gl" TIMEOUT 600)
endif()
# The application object with its main window and 3-D view, as the program
# builds them; one application per process, so apart from the window tests.
if(VESK_XVFB_RUN)
  add_test(NAME Interface.AppViewUnderXvfb
    COMMAND ${VESK_XVFB_RUN} $<TARGET_FILE:test_Interface> "--gtest_filter=AppView3D*")
  set_tests_properties(Interface.AppViewUnderXvfb PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=xcb" LABELS "Interface;gl" TIMEOUT 600)
endif()
# The Edit menu's selection tools on the view.
if(VESK_XVFB_RUN)
  add_test(NAME Interface.SelectionToolsUnderXvfb
    COMMAND ${VESK_XVFB_RUN} $<TARGET_FILE:test_Interface> "--gtest_filter=AppViewSelection*")
  set_tests_properties(Interface.SelectionToolsUnderXvfb PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=xcb" LABELS "Interface;gl" TIMEOUT 600)
endif()
# The plane tools, the measurements dock's display boxes and the transform
# window on the view.
if(VESK_XVFB_RUN)
  add_test(NAME Interface.PlaneToolsUnderXvfb
    COMMAND ${VESK_XVFB_RUN} $<TARGET_FILE:test_Interface> "--gtest_filter=AppViewPlaneTools*")
  set_tests_properties(Interface.PlaneToolsUnderXvfb PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=xcb" LABELS "Interface;gl" TIMEOUT 600)
endif()
# The 3-D view on the rendered object ring: flying to its cameras, and the
# view resting while nothing changes.
if(VESK_XVFB_RUN)
  add_test(NAME Interface.ViewOnTheRingUnderXvfb
    COMMAND ${VESK_XVFB_RUN} $<TARGET_FILE:test_Interface> "--gtest_filter=AppViewRing*")
  set_tests_properties(Interface.ViewOnTheRingUnderXvfb PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=xcb" LABELS "Interface;gl" TIMEOUT 600 FIXTURES_REQUIRED scene_object_ring)
endif()
# The inspection windows from their menu entries on the object ring, under
# a real X server.
vesk_suite_uses_scenes(Interface FIXTURES scene_object_ring MATCHING "QualityIndexWindow_|AppViewRingCompare")
if(VESK_XVFB_RUN)
  add_test(NAME Interface.InspectionUnderXvfb
    COMMAND ${VESK_XVFB_RUN} $<TARGET_FILE:test_Interface> "--gtest_filter=QualityIndexWindow_*")
  set_tests_properties(Interface.InspectionUnderXvfb PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=xcb" LABELS "Interface;gui" TIMEOUT 600 FIXTURES_REQUIRED scene_object_ring)
endif()
# The processing report window from the main window's entry on the object
# ring, under a real X server.
vesk_suite_uses_scenes(Interface FIXTURES scene_object_ring MATCHING "AppViewRingReport")
if(VESK_XVFB_RUN)
  add_test(NAME Interface.ProcessingReportUnderXvfb
    COMMAND ${VESK_XVFB_RUN} $<TARGET_FILE:test_Interface> "--gtest_filter=AppViewRingReport*")
  set_tests_properties(Interface.ProcessingReportUnderXvfb PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=xcb" LABELS "Interface;gl" TIMEOUT 600 FIXTURES_REQUIRED scene_object_ring)
endif()

# The matches viewer from its Utilities entry on the object ring, under a
# real X server.
vesk_suite_uses_scenes(Interface FIXTURES scene_object_ring MATCHING "MatchesViewerWindow_")
if(VESK_XVFB_RUN)
  add_test(NAME Interface.MatchesViewerUnderXvfb
    COMMAND ${VESK_XVFB_RUN} $<TARGET_FILE:test_Interface> "--gtest_filter=MatchesViewerWindow_*")
  set_tests_properties(Interface.MatchesViewerUnderXvfb PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=xcb" LABELS "Interface;gui" TIMEOUT 600 FIXTURES_REQUIRED scene_object_ring)
endif()
# The section tools from the Tools menu on the object ring's mesh and cloud.
if(VESK_XVFB_RUN)
  add_test(NAME Interface.SectionsUnderXvfb
    COMMAND ${VESK_XVFB_RUN} $<TARGET_FILE:test_Interface> "--gtest_filter=SectionsOnTheRing*")
  set_tests_properties(Interface.SectionsUnderXvfb PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=xcb" LABELS "Interface;gl" TIMEOUT 600 FIXTURES_REQUIRED scene_object_ring)
endif()

# The dialogs and the new-project wizard under a real X server, as the
# window's tests are.
if(VESK_XVFB_RUN)
  add_test(NAME Interface.DialogsUnderXvfb
    COMMAND ${VESK_XVFB_RUN} $<TARGET_FILE:test_Interface>
            "--gtest_filter=ProjectWizard*:PhasePages*:CameraPagesFixture*:CameraProperties*:ImageView*:PropertiesDialogs*:ListScale*:ValueEditors*:AddNewImages_*")
  set_tests_properties(Interface.DialogsUnderXvfb PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=xcb" LABELS "Interface;gui" TIMEOUT 600 FIXTURES_REQUIRED scene_object_ring)
endif()

# Georeferencing from the Tools menu on the markers scene, on a real X server.
vesk_suite_uses_scenes(Interface FIXTURES scene_markers MATCHING "^Georeferencing")
if(VESK_XVFB_RUN)
  add_test(NAME Interface.GeoreferencingUnderXvfb
    COMMAND ${VESK_XVFB_RUN} $<TARGET_FILE:test_Interface> "--gtest_filter=Georeferencing*")
  set_tests_properties(Interface.GeoreferencingUnderXvfb PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=xcb" LABELS "Interface;gui" TIMEOUT 600 FIXTURES_REQUIRED scene_markers)
endif()

# The photo views' tests read the photos of the rendered scenes.
vesk_suite_uses_scenes(Interface FIXTURES scene_object_ring scene_markers scene_markers_distorted
                       MATCHING "Photo|CamerasPointScene")
# The new-project wizard's input pages read the object ring's photos.
vesk_suite_uses_scenes(Interface FIXTURES scene_object_ring MATCHING "PhotoListPage_|CalibrationPage_|PresetsPage_")

# The new-project wizard's run and the add-photos merge with the real
# drivers on the rendered object ring (listed in LongTests.cmake).
vesk_suite_uses_scenes(Interface FIXTURES scene_object_ring MATCHING "OnTheObjectRing")
set(hook "${CMAKE_CURRENT_BINARY_DIR}/test_Interface_ring_run.cmake")
file(WRITE "${hook}"
  "foreach(t IN LISTS test_Interface_TESTS)\n"
  "  if(t MATCHES [==[^(WizardRunOnTheObjectRing|PhaseWizardsOnTheObjectRing|AddNewImagesOnTheObjectRing)\\.]==])\n"
  "    set_tests_properties(\"\${t}\" PROPERTIES TIMEOUT 3000)\n"
  "  endif()\n"
  "  if(t MATCHES [==[^AddNewImagesOnTheObjectRing\\.]==])\n"
  "    set_tests_properties(\"\${t}\" PROPERTIES LABELS \"Interface;long\")\n"
  "  endif()\n"
  "endforeach()\n")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${hook}")

# The screen tests check their grabs with the pixel checks of the test support.
target_link_libraries(test_Interface PRIVATE VeskPixelChecks)

# Detect Markers on the rendered coded targets (and photos without any), the
# control points dock and the camera strip, offscreen and under a real X
# server.
vesk_suite_uses_scenes(Interface FIXTURES scene_coded_targets scene_object_ring MATCHING "DetectMarkers_")
vesk_suite_uses_scenes(Interface FIXTURES scene_object_ring MATCHING "ControlPointsTools")
if(VESK_XVFB_RUN)
  add_test(NAME Interface.ControlPointsUnderXvfb
    COMMAND ${VESK_XVFB_RUN} $<TARGET_FILE:test_Interface>
            "--gtest_filter=DetectMarkers_*:ControlPointsDock_*:CamerasViewer.*:ControlPointsTools_*")
  set_tests_properties(Interface.ControlPointsUnderXvfb PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=xcb" LABELS "Interface;gui" TIMEOUT 600
    FIXTURES_REQUIRED "scene_coded_targets;scene_object_ring")
endif()

# The change of the project's coordinate system from the Tools menu, under
# a real X server.
if(VESK_XVFB_RUN)
  add_test(NAME Interface.ChangeReferenceSystemUnderXvfb
    COMMAND ${VESK_XVFB_RUN} $<TARGET_FILE:test_Interface> "--gtest_filter=ChangeReferenceSystem_*")
  set_tests_properties(Interface.ChangeReferenceSystemUnderXvfb PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=xcb;VESK_HERZ_JESUS_PROJECT=${CMAKE_BINARY_DIR}/test-artifacts/herz-jesus-batch/job.cvn"
    LABELS "Interface;gui" TIMEOUT 300 FIXTURES_REQUIRED herz_jesus_project)
endif()
# The Herz-Jesus portal's project, oriented from its photographs alone by
# tools.BatchMeshesHerzJesusManifold, given a system.
set(hook "${CMAKE_CURRENT_BINARY_DIR}/test_Interface_herz_jesus_project.cmake")
file(WRITE "${hook}"
  "foreach(t IN LISTS test_Interface_TESTS)\n"
  "  if(t MATCHES [==[^ChangeReferenceSystem_\\.TheHerzJesus]==])\n"
  "    set_tests_properties(\"\${t}\" PROPERTIES FIXTURES_REQUIRED herz_jesus_project\n"
  "      ENVIRONMENT [==[VESK_HERZ_JESUS_PROJECT=${CMAKE_BINARY_DIR}/test-artifacts/herz-jesus-batch/job.cvn]==])\n"
  "  endif()\n"
  "endforeach()\n")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${hook}")

# The elevation-model viewer from the Utilities menu, under a real X server.
if(VESK_XVFB_RUN)
  add_test(NAME Interface.DemViewerUnderXvfb
    COMMAND ${VESK_XVFB_RUN} $<TARGET_FILE:test_Interface> "--gtest_filter=DemViewer_*:RangeSlider*")
  set_tests_properties(Interface.DemViewerUnderXvfb PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=xcb" LABELS "Interface;gui" TIMEOUT 300)
endif()

# The orthophoto wizard from the Tools menu on the rendered aerial grid,
# with the program's 3-D view, checked in GDAL (python3-gdal).
vesk_suite_uses_scenes(Interface FIXTURES scene_aerial_grid MATCHING "AppOrthoPhoto")
if(VESK_XVFB_RUN)
  add_test(NAME Interface.OrthoPhotoUnderXvfb
    COMMAND ${VESK_XVFB_RUN} $<TARGET_FILE:test_Interface> "--gtest_filter=AppOrthoPhoto*")
  set_tests_properties(Interface.OrthoPhotoUnderXvfb PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=xcb" LABELS "Interface;gl" TIMEOUT 900 FIXTURES_REQUIRED scene_aerial_grid)
endif()
# Its limits drawn as a rectangle in the 3-D view.
vesk_suite_uses_scenes(Interface FIXTURES scene_aerial_grid MATCHING "AppOrthoRubberBand")
if(VESK_XVFB_RUN)
  add_test(NAME Interface.OrthoRubberBandUnderXvfb
    COMMAND ${VESK_XVFB_RUN} $<TARGET_FILE:test_Interface> "--gtest_filter=AppOrthoRubberBand*")
  set_tests_properties(Interface.OrthoRubberBandUnderXvfb PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=xcb" LABELS "Interface;gl" TIMEOUT 600 FIXTURES_REQUIRED scene_aerial_grid)
endif()

# The filter dialogs from the Tools menu and the dense-cloud list on the
# object ring, under a real X server.
vesk_suite_uses_scenes(Interface FIXTURES scene_object_ring MATCHING "FiltersOnTheRing")
if(VESK_XVFB_RUN)
  add_test(NAME Interface.FiltersUnderXvfb
    COMMAND ${VESK_XVFB_RUN} $<TARGET_FILE:test_Interface> "--gtest_filter=FiltersOnTheRing*")
  set_tests_properties(Interface.FiltersUnderXvfb PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=xcb" LABELS "Interface;gl" TIMEOUT 600 FIXTURES_REQUIRED scene_object_ring)
endif()

# The photoconsistency refinement and the cloud densification from the
# Tools menu on the object ring as its photographs see it, under a real X
# server.
vesk_suite_uses_scenes(Interface FIXTURES scene_object_ring MATCHING "RefinementOnTheRing")
if(VESK_XVFB_RUN)
  add_test(NAME Interface.RefinementUnderXvfb
    COMMAND ${VESK_XVFB_RUN} $<TARGET_FILE:test_Interface> "--gtest_filter=RefinementOnTheRing*")
  set_tests_properties(Interface.RefinementUnderXvfb PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=xcb" LABELS "Interface;gl" TIMEOUT 600 FIXTURES_REQUIRED scene_object_ring)
endif()

# Multi-ICP from the Tools menu on clouds sampled from the object ring's
# surfaces, on a real X server.
vesk_suite_uses_scenes(Interface FIXTURES scene_object_ring MATCHING "MultiIcpOnTheRing")
if(VESK_XVFB_RUN)
  add_test(NAME Interface.MultiIcpUnderXvfb
    COMMAND ${VESK_XVFB_RUN} $<TARGET_FILE:test_Interface> "--gtest_filter=MultiIcpOnTheRing*")
  set_tests_properties(Interface.MultiIcpUnderXvfb PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=xcb" LABELS "Interface;gui" TIMEOUT 600 FIXTURES_REQUIRED scene_object_ring)
endif()
# The import-workspace wizard on the object ring's two halves: page by page
# offscreen, and from the Import menu and by a drop on a real X server.
vesk_suite_uses_scenes(Interface FIXTURES scene_object_ring
                       MATCHING "WorkspaceMergeOnTheRing|LoadedPhotos|ImportWorkspaceWindow_")
if(VESK_XVFB_RUN)
  add_test(NAME Interface.ImportWorkspaceUnderXvfb
    COMMAND ${VESK_XVFB_RUN} $<TARGET_FILE:test_Interface> "--gtest_filter=ImportWorkspaceWindow_*")
  set_tests_properties(Interface.ImportWorkspaceUnderXvfb PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=xcb" LABELS "Interface;gui" TIMEOUT 300 FIXTURES_REQUIRED scene_object_ring)
endif()
# The import-workspace wizard's merge by nearby cameras, the photos picked
# in its lists from the Import menu, on a real X server.
vesk_suite_uses_scenes(Interface FIXTURES scene_object_ring MATCHING "ImportNearbyCamerasWindow_")
if(VESK_XVFB_RUN)
  add_test(NAME Interface.ImportNearbyCamerasUnderXvfb
    COMMAND ${VESK_XVFB_RUN} $<TARGET_FILE:test_Interface> "--gtest_filter=ImportNearbyCamerasWindow_*")
  set_tests_properties(Interface.ImportNearbyCamerasUnderXvfb PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=xcb" LABELS "Interface;gl" TIMEOUT 300 FIXTURES_REQUIRED scene_object_ring)
endif()
# The updater's screen test signs its installer with libsodium.
find_library(SODIUM_INTERFACE_TEST_LIBRARY NAMES sodium REQUIRED)
target_link_libraries(test_Interface PRIVATE ${SODIUM_INTERFACE_TEST_LIBRARY})

# Frames from a video in the new-project wizard, and the video recording
# from the key-point panel with the program's 3-D view, on a real X server.
if(VESK_XVFB_RUN)
  add_test(NAME Interface.FrameExtractionUnderXvfb
    COMMAND ${VESK_XVFB_RUN} $<TARGET_FILE:test_Interface> "--gtest_filter=FrameExtractionWindow_*")
  set_tests_properties(Interface.FrameExtractionUnderXvfb PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=xcb" LABELS "Interface;gui" TIMEOUT 600)
  add_test(NAME Interface.VideoRecordingUnderXvfb
    COMMAND ${VESK_XVFB_RUN} $<TARGET_FILE:test_Interface> "--gtest_filter=AppViewVideoRecording*")
  set_tests_properties(Interface.VideoRecordingUnderXvfb PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=xcb" LABELS "Interface;gl" TIMEOUT 900)
endif()

# The camera map in its web view (Qt WebEngine, when the build has it) and
# the GPS Coordinates dialog from its slot and its entry, on a real X server.
find_package(Qt5 5.15 QUIET COMPONENTS WebEngineWidgets)
if(Qt5WebEngineWidgets_FOUND)
  # The views come from the module the program loads; the test reads them.
  target_link_libraries(test_Interface PRIVATE Qt5::WebEngineWidgets)
  add_dependencies(test_Interface vesk-webviews)
  set_source_files_properties("${CMAKE_CURRENT_SOURCE_DIR}/Interface/Common/MapWidgetTest.cpp"
                              PROPERTIES COMPILE_DEFINITIONS VESK_HAVE_WEBENGINE=1)
endif()
if(VESK_XVFB_RUN)
  add_test(NAME Interface.CloudSiteUnderXvfb
    COMMAND ${VESK_XVFB_RUN} $<TARGET_FILE:test_Interface> "--gtest_filter=OnlineDialogs_.CloudSite*")
  set_tests_properties(Interface.CloudSiteUnderXvfb PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=xcb" LABELS "Interface;gui" TIMEOUT 600)
  add_test(NAME Interface.GpsMapUnderXvfb
    COMMAND ${VESK_XVFB_RUN} $<TARGET_FILE:test_Interface> "--gtest_filter=GpsMap*:GpsCoordinatesWindow*")
  set_tests_properties(Interface.GpsMapUnderXvfb PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=xcb" LABELS "Interface;gui" TIMEOUT 600)
endif()

# The Export and Import menus from the menu bar, their dialogs drawn, on a
# real X server.
if(VESK_XVFB_RUN)
  add_test(NAME Interface.ExportImportMenusUnderXvfb
    COMMAND ${VESK_XVFB_RUN} $<TARGET_FILE:test_Interface> "--gtest_filter=ExportMenu_*")
  set_tests_properties(Interface.ExportImportMenusUnderXvfb PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=xcb" LABELS "Interface;gui" TIMEOUT 600)
endif()

# The orientation tools from the Tools and Utilities menus on the object
# ring's true cameras (plain and distorted), under a real X server.
vesk_suite_uses_scenes(Interface FIXTURES scene_object_ring scene_object_ring_distorted MATCHING "^Orientation\\.")
if(VESK_XVFB_RUN)
  add_test(NAME Interface.OrientationUnderXvfb
    COMMAND ${VESK_XVFB_RUN} $<TARGET_FILE:test_Interface> "--gtest_filter=Orientation.*")
  set_tests_properties(Interface.OrientationUnderXvfb PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=xcb" LABELS "Interface;gui" TIMEOUT 600
    FIXTURES_REQUIRED "scene_object_ring;scene_object_ring_distorted")
endif()

# Model files loaded from the File menu and by drops, and the MPO and
# panorama utilities, in the window on a real X server.
if(VESK_XVFB_RUN)
  add_test(NAME Interface.ModelLoaderUnderXvfb
    COMMAND ${VESK_XVFB_RUN} $<TARGET_FILE:test_Interface> "--gtest_filter=ModelLoaderWindow_*")
  set_tests_properties(Interface.ModelLoaderUnderXvfb PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=xcb" LABELS "Interface;gui" TIMEOUT 300)
endif()

# The survey road at map scale: New Project on the aerial grid placed in UTM
# with GPS tags, the orthophoto, DEM, LAS, E57 and DXF from the menus, read
# by GDAL, ezdxf and ogrinfo; the road in a foot state plane, and placed in
# zone 32N in ETRS89.
vesk_suite_uses_scenes(Interface FIXTURES scene_aerial_grid_utm scene_aerial_grid_utm32 MATCHING "AppMapRoad")
if(VESK_XVFB_RUN)
  add_test(NAME Interface.MapRoadUnderXvfb
    COMMAND ${VESK_XVFB_RUN} $<TARGET_FILE:test_Interface> "--gtest_filter=AppMapRoad*")
  set_tests_properties(Interface.MapRoadUnderXvfb PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=xcb" LABELS "Interface;gl" TIMEOUT 1200
    FIXTURES_REQUIRED "scene_aerial_grid_utm;scene_aerial_grid_utm32")
endif()
set_source_files_properties("${CMAKE_CURRENT_SOURCE_DIR}/Interface/Wizards/MapRoadTest.cpp"
                            PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)

# Every entry of every menu on a project like the sample's, under a real X
# server (the walk's table lands in test-artifacts/menu-walk-*.txt).
vesk_suite_uses_scenes(Interface FIXTURES scene_sample_ring MATCHING "AppViewMenuWalk")
if(VESK_XVFB_RUN)
  add_test(NAME Interface.MenuWalkUnderXvfb
    COMMAND ${VESK_XVFB_RUN} $<TARGET_FILE:test_Interface> "--gtest_filter=AppViewMenuWalk*")
  set_tests_properties(Interface.MenuWalkUnderXvfb PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=xcb" LABELS "Interface;gl" TIMEOUT 900 FIXTURES_REQUIRED scene_sample_ring)
endif()
