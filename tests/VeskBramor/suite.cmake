# Multi-view stereo's fusion and visual hull on the rendered scenes with
# their true cameras.
vesk_suite_uses_scenes(VeskBramor FIXTURES scene_object_ring scene_facade_walk MATCHING "Rendered")
# The texturing test of the held-out views reads the sample ring.
vesk_suite_uses_scenes(VeskBramor FIXTURES scene_sample_ring MATCHING "TextureRenderedScene.HeldOutViews")
