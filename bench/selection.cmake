# The polygon selection: a command-line tool for the side-by-side script
# bench/selection-peers.py, which crops the same cloud with Open3D's
# SelectionPolygonVolume.
if(TARGET Rendering)
  add_executable(selection_tool selection_tool.cpp)
  target_link_libraries(selection_tool PRIVATE Rendering)
endif()
