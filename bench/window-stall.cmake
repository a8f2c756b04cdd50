# The longest stall of the GUI thread's event loop while the program's window
# makes an orthomosaic from its wizard and a 100-slice section, beside the
# same work on the GUI thread (bench/window-stall.sh makes the Herz-Jesu
# project it needs).
if(TARGET Interface)
  find_package(Qt5 5.15 REQUIRED COMPONENTS Test)
  add_executable(window_stall_bench window_stall_bench.cpp)
  target_link_libraries(window_stall_bench PRIVATE Interface Qt5::Test)
endif()
