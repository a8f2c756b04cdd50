#pragma once
// How the orthophoto's reference plane is given (the wizard's first page)
// and the six axis directions, in the order of the pages' axis combos.

enum class OrthoPhotoReferenceMode { CurrentView = 0, Axis = 1, ControlPoints = 2 };

enum class OrthoPhotoAxis { PlusZ = 0, MinusZ = 1, PlusX = 2, MinusX = 3, PlusY = 4, MinusY = 5 };

// The axis combos' texts, by axis code.
inline const char* const kOrthoPhotoAxisTexts[6] = {"+Z Axis", "-Z Axis", "+X Axis", "-X Axis", "+Y Axis", "-Y Axis"};
