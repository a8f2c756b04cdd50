# The sample job's later phases run again on a project it saved
# (sample_phases.cpp), to measure one phase against the scene's truth with
# tests/vesk-sample-figures.
if(TARGET InterfaceCore)
  add_executable(sample_phases sample_phases.cpp)
  target_link_libraries(sample_phases PRIVATE InterfaceCore VeskTestSupport)
  target_include_directories(sample_phases PRIVATE "${PROJECT_SOURCE_DIR}/tests")
endif()
