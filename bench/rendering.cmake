# The cloud and mesh render objects on Mesa's software OpenGL: rebuilding a
# dense cloud, showing all its densification chunks after the camera stops,
# rebuilding a mesh, and one off-screen frame of a million points. Needs an
# X display:
#   xvfb-run -a -s "-screen 0 1920x1080x24" build/bench/bench_render_objects
if(TARGET Rendering)
  vesk_add_benchmark(bench_render_objects Rendering)
  include(VeskRenderingAssets)
  vesk_rendering_assets(bench_render_objects)
endif()
