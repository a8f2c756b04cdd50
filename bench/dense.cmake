# The dense cloud's operations timed for bench/dense-peers.py.
if(TARGET VeskBramor)
  add_executable(dense_bench_tool dense_bench_tool.cpp)
  target_link_libraries(dense_bench_tool PRIVATE VeskBramor)
endif()
