# The whole orientation of a rendered scene, run beside COLMAP's by
# bench/run-colmap-orientation.sh (which installs COLMAP; the build never does).
if(TARGET DozuViD AND TARGET VeskTestSupport)
  add_executable(miravel_orient miravel_orient.cpp)
  target_link_libraries(miravel_orient PRIVATE DozuViD VeskTestSupport)
endif()

# Scores oriented cameras (vesk-orient's cameras.txt or a COLMAP text model)
# against Strecha ground-truth cameras after a similarity alignment.
add_executable(score_cameras score_cameras.cpp)
target_link_libraries(score_cameras PRIVATE Eigen3::Eigen)
