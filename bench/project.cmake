# The project file: save and load of a large dense cloud beside a plain cp of
# the written file, as MB/s. Run: build/bench/project_file_bench [points]
# [--no-checksums].
if(TARGET Workspace)
  add_executable(project_file_bench project_file_bench.cpp)
  target_link_libraries(project_file_bench PRIVATE Workspace)
endif()

# The cameras of a saved project in vesk-orient's cameras.txt form, for
# score_cameras (bench/herz-jesus-orientation.sh).
if(TARGET Workspace)
  add_executable(project_cameras project_cameras.cpp)
  target_link_libraries(project_cameras PRIVATE Workspace)
endif()
