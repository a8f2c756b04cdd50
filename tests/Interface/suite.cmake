# The runner and the driver on the rendered object ring.
vesk_suite_uses_scenes(Interface FIXTURES scene_object_ring MATCHING "OnTheObjectRing")
