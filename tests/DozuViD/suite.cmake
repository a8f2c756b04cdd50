# The rendered-scene tests of feature extraction, matching and relative orientation.
vesk_suite_uses_scenes(DozuViD FIXTURES scene_object_ring scene_aerial_grid scene_facade_walk scene_markers scene_markers_distorted MATCHING "Rendered")
