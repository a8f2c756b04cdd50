# The matcher on the rendered object ring's truth.
vesk_suite_uses_scenes(Workflow FIXTURES scene_object_ring MATCHING "OnTheObjectRing")
