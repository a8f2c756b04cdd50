# The object-ring scene's photographs and true surfaces for the texturing test.
vesk_suite_uses_scenes(VeskBramor FIXTURES scene_object_ring MATCHING "RenderedScene")
