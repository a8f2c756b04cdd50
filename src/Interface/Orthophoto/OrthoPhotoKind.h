#pragma once
// What the orthophoto wizard makes: an orthomosaic of the photographs, or
// an orthophoto of a mesh (with its elevation model).
enum class OrthoPhotoKind { Orthomosaic, Orthophoto };
