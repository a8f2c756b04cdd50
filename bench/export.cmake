# The dense-cloud export: a command-line tool for the side-by-side script
# bench/cloud-export-peers.py, which writes the same cloud with Open3D's
# write_point_cloud.
if(TARGET InterfaceCore)
  add_executable(cloud_export_tool cloud_export_tool.cpp)
  target_link_libraries(cloud_export_tool PRIVATE InterfaceCore)
endif()
