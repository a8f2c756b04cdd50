# Multi-view stereo's fusion and visual hull on the rendered scenes with
# their true cameras.
vesk_suite_uses_scenes(VeskBramor FIXTURES scene_object_ring scene_facade_walk MATCHING "Rendered")
# The texturing test of the held-out views reads the object ring at
# 1536 x 1024.
vesk_suite_uses_scenes(VeskBramor FIXTURES scene_object_ring_medium MATCHING "TextureRenderedScene.HeldOutViews")
