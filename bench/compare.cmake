# The cloud comparison: a command-line tool for the side-by-side script
# bench/cloud-compare-peers.py, which runs Open3D's point-cloud distance on
# the same clouds.
if(TARGET InterfaceCore)
  add_executable(cloud_compare_tool cloud_compare_tool.cpp)
  target_link_libraries(cloud_compare_tool PRIVATE InterfaceCore)
endif()
