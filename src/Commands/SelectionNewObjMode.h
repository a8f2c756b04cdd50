#pragma once
// How a selection makes its new object: a copy, or a cut that also deletes
// the selected items from the source; an untitled copy is a copy whose
// command has no text.
enum class SelectionNewObjMode { Copy, Cut, UntitledCopy };
