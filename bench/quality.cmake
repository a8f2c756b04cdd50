# One side of the image quality index's benchmark (quality_index_bench.cpp)
# for the side-by-side script bench/quality-index-peers.py, which runs it
# and OpenCV's pyramid of Laplacians on the full-size object ring:
#   bench/quality-index-peers.py BUILD_DIR SCENE_FOLDER [--threads 4] [--runs 5]
find_package(OpenCV QUIET COMPONENTS core imgproc imgcodecs)
if(TARGET InterfaceCore AND OpenCV_FOUND)
  add_executable(quality_index_bench quality_index_bench.cpp)
  target_link_libraries(quality_index_bench PRIVATE InterfaceCore ${OpenCV_LIBS})
  target_include_directories(quality_index_bench PRIVATE ${OpenCV_INCLUDE_DIRS})
endif()
