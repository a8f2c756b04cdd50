# The project file: save and load of a large dense cloud beside a plain cp of
# the written file, as MB/s. Run: build/bench/project_file_bench [points].
if(TARGET Workspace)
  add_executable(project_file_bench project_file_bench.cpp)
  target_link_libraries(project_file_bench PRIVATE Workspace)
endif()
