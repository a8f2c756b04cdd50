# The model loader and the panorama decomposition: command-line tools for
# the side-by-side scripts bench/model-load-peers.py (Open3D's
# read_point_cloud and random_down_sample) and bench/panorama-peers.py
# (ffmpeg's v360 filter).
if(TARGET InterfaceCore)
  add_executable(model_load_tool model_load_tool.cpp)
  target_link_libraries(model_load_tool PRIVATE InterfaceCore)
  add_executable(panorama_tool panorama_tool.cpp)
  target_link_libraries(panorama_tool PRIVATE InterfaceCore)
endif()
