# The longest stall of the GUI thread's event loop while the tools run an
# orthophoto and a 100-slice section through the job runner, beside the
# same work on the GUI thread (bench/window-stall.sh makes the Herz-Jesu
# project it needs).
if(TARGET Interface)
  add_executable(window_stall_bench window_stall_bench.cpp)
  target_link_libraries(window_stall_bench PRIVATE Interface)
endif()
