#pragma once
// How the section tools name the drawing elements of their slices:
// LevelCurves names each horizontal slice's element by its height (the
// level curves and single sections); Drawings names every element a
// "Drawing Element" (the track sections).
enum class SectionSliceKind { Drawings, LevelCurves };
