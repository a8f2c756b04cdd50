# The image quality index over the full-size object ring beside OpenCV's
# pyramid of Laplacians on the same files (quality_index_bench.cpp):
#   tools/scenes/render-scene object_ring --size full --photos-tool build/tools/scenes/vesk-scene-photos
#   build/bench/quality_index_bench SCENE_FOLDER [--threads 8]
find_package(OpenCV QUIET COMPONENTS core imgproc imgcodecs)
if(TARGET InterfaceCore AND OpenCV_FOUND)
  add_executable(quality_index_bench quality_index_bench.cpp)
  target_link_libraries(quality_index_bench PRIVATE InterfaceCore ${OpenCV_LIBS})
  target_include_directories(quality_index_bench PRIVATE ${OpenCV_INCLUDE_DIRS})
endif()
