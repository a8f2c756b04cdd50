#pragma once
// A selection over the elements shown in the 3-D view: one part per
// visible sparse cloud, dense cloud, mesh and textured mesh (in that
// order, each list in the document's order), even when its mask selects
// nothing. The mask of each comes from the element's item positions (3 x n,
// a dense cloud's densification points after its main points).
#include <cstdint>
#include <functional>
#include <vector>

#include "VeskCore/memory/Pointer0.h"

class MultipleSelection;
class RenderDocument;
class WorkspaceDocument;

class VisibleElementSelection {
public:
    using MaskOf = std::function<std::vector<std::uint8_t>(const double* positions, std::int64_t n)>;

    static VeskCore::Pointer0<MultipleSelection> build(const WorkspaceDocument& document,
                                                        const RenderDocument& renderDocument, const MaskOf& maskOf);
    // Every item of every visible element.
    static VeskCore::Pointer0<MultipleSelection> all(const WorkspaceDocument& document,
                                                      const RenderDocument& renderDocument);
};
