#pragma once
// Registers the library's embedded resources (":/PCSlist.zip",
// ":/Audio/ding.wav"); a static library's resources are registered by hand.
// Safe to call on any thread, any number of times.
void initInterfaceCoreResources();
