# The test scanner plug-in, built as the DotProduct plug-in into the test
# program's folder (plug-ins are loaded from the program's folder).
add_library(VeskTestDotProductPlugin MODULE "${CMAKE_CURRENT_SOURCE_DIR}/VeskIO/plugin/FakeScannerPlugin.cc")
target_include_directories(VeskTestDotProductPlugin PRIVATE "${PROJECT_SOURCE_DIR}/src")
target_link_libraries(VeskTestDotProductPlugin PRIVATE Eigen3::Eigen)
set_target_properties(VeskTestDotProductPlugin PROPERTIES OUTPUT_NAME VeskDotProduct PREFIX lib
  LIBRARY_OUTPUT_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
add_dependencies(test_VeskIO VeskTestDotProductPlugin)
