# The Multi-ICP registration: a command-line tool for the side-by-side
# script bench/multi-icp-peers.py, which runs Open3D's ICP and pose-graph
# optimisation on the same samples.
if(TARGET InterfaceCore)
  add_executable(multi_icp_tool multi_icp_tool.cpp)
  target_link_libraries(multi_icp_tool PRIVATE InterfaceCore)
endif()
