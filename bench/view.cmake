# The 3-D view beside two peers on Mesa's software OpenGL: frame time while
# orbiting a dense cloud of 10 M points, start to the final picture (every
# point drawn, nothing changing after), peak memory, on the cloud, on the
# textured mesh alone and on both, and the time until every densification
# chunk is shown after the camera stops. Every program's window is sized so
# that its 3-D view has the same 880 x 620 pixels (fitted once per case with
# the scene shown). Orbiting is reported as the user sees it (our view
# draws only the regular points while the camera moves), per million points
# drawn, and with every point drawn: ours on cloud-regular.cvn (the PLY
# file's points, all of them regular) against the peers on the PLY file,
# with the HUD's count of the points each frame drew. The scene comes from view_bench_scene; view_peers_bench
# runs the programs one after another and prints the table:
#   build/bench/view_bench_scene /tmp/vesk-view-bench
#   DISPLAY=:N build/bench/view_peers_bench /tmp/vesk-view-bench $PWD/build/src/App/vesk [runs] [threads] [cloud|mesh|scene]
# (a cloud of 1 M points: view_bench_scene FOLDER 316). The sample job's
# project: KEEP=FOLDER bench/sample-job.sh, then
#   build/bench/view_bench_scene --textured-ply FOLDER/sample.cvn
# (its textured mesh as PLY for meshlab) and view_peers_bench FOLDER ... sample.
# with DISPLAY an Xvfb of 1920 x 1080 x 24 and no window manager, meshlab,
# CloudCompare and xdotool installed. Hold /tmp/vesk-xvfb.lock (flock) while
# it runs, so that no test draws with llvmpipe at the same time.
if(TARGET Workspace AND TARGET VeskIO AND TARGET InterfaceSettings)
  add_executable(view_bench_scene view_bench_scene.cpp)
  target_link_libraries(view_bench_scene PRIVATE Workspace VeskIO InterfaceSettings)
endif()
find_package(Qt5 5.15 QUIET COMPONENTS Gui)
if(Qt5Gui_FOUND)
  add_executable(view_peers_bench view_peers_bench.cpp)
  target_link_libraries(view_peers_bench PRIVATE Qt5::Gui)
endif()
