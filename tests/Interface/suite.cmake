# The runner and the drivers on the rendered object ring.
vesk_suite_uses_scenes(Interface FIXTURES scene_object_ring MATCHING "OnTheObjectRing")

set(hook "${CMAKE_CURRENT_BINARY_DIR}/test_Interface_ring_project.cmake")
file(WRITE "${hook}"
  "foreach(t IN LISTS test_Interface_TESTS)\n"
  "  if(t MATCHES [==[^BatchRunnerOnTheObjectRing\\.AFailingFile]==])\n"
  "    set_tests_properties(\"\${t}\" PROPERTIES TIMEOUT 3000)\n"
  "  elseif(t MATCHES [==[^DriversOnTheObjectRingProject\\.]==])\n"
  "    set_tests_properties(\"\${t}\" PROPERTIES TIMEOUT 1500)\n"
  "  endif()\n"
  "endforeach()\n")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${hook}")

# The batch dialogs' tests run in this suite.
target_link_libraries(test_Interface PRIVATE InterfaceWidgets)
