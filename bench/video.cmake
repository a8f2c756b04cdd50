# Videos: video_bench picks frames out of a 60 s 1080p H.264 clip beside
# ffmpeg's thumbnail filter picking one frame per window of the same size,
# and records 1000 frames of 1080p beside the ffmpeg program encoding the
# same raw frames with the same codec and quantisers, in one run:
#   build/bench/video_bench [--folder F] [--seconds S] [--frames N]
if(TARGET Video)
  add_executable(video_bench video_bench.cpp)
  target_link_libraries(video_bench PRIVATE Video)
  target_include_directories(video_bench PRIVATE "${PROJECT_SOURCE_DIR}/bench")
endif()
