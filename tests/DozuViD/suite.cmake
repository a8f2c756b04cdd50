# The rendered-scene tests of feature extraction and matching.
vesk_suite_uses_scenes(DozuViD FIXTURES scene_object_ring scene_markers scene_markers_distorted MATCHING "Rendered")
