#pragma once
// A selection of items (points, triangles) on one element, as the
// selection and filter commands use it: the deletion of the selected items
// and their restoration. The selection tools derive their selections from
// it; EmptySelection selects nothing.
#include <cstdint>
#include <vector>

#include "VeskCore/ObjectSystems/Object.h"
#include "Workspace/WorkspaceObject.h"

namespace DozuViD {
class Camera;
}

class Selection : public VeskCore::Object {
public:
    // The kind of selection, for callers that tell them apart.
    enum Kind { Empty = 1, Multiple = 2, SparsePointCloud = 3, DensePointCloud = 4, Mesh = 5, TexturedMesh = 6 };

    ~Selection() override;

    virtual Kind kind() const = 0;

    // One byte per item of the element, non-zero for a selected one.
    const std::vector<std::uint8_t>& mask() const { return mMask; }
    void setMask(const std::vector<std::uint8_t>& mask) { mMask = mask; }

    // The items a copy takes and a deletion removes, one byte per item: the
    // selected ones and any that go with them. Copy and delete both ask
    // this, so that together they account for every item.
    virtual std::vector<std::uint8_t> takenItems() const { return mMask; }
    // The number of selected items.
    virtual std::size_t count() const;
    // The element whose items are selected; Null for none.
    virtual WorkspaceObject target() const { return WorkspaceObject(); }
    // Every element whose items it holds (a selection over several
    // elements has no single target): what a deletion changes.
    virtual std::vector<WorkspaceObject> targets() const;
    // Whether deleting the selected items is allowed: an element keeps at
    // least 10 items.
    virtual bool canDelete() const { return false; }
    // Removes the selected items from the element (whoever deletes asks
    // canDelete first; this only needs the mask to fit the element).
    virtual void deleteItems() {}
    // Puts the removed items back and selects them again.
    virtual void restoreItems() {}
    // Removes the highlight from the view; the selected items stay.
    virtual void clear() {}
    // Selects exactly the items that were not selected.
    virtual void invert();
    // The photo cameras that see a selected item, each once.
    virtual std::vector<DozuViD::Camera*> visibleCameras() const { return {}; }
    // Adds (add) or removes the items other selects, when other is of the
    // same kind on the same element with as many items; answers whether
    // it did.
    virtual bool merge(const Selection* other, bool add);

protected:
    // The mask has one byte for each of the element's items and deleting
    // the selected ones leaves at least 10.
    bool leavesEnoughOf(std::size_t items) const;
    // merge for the selections of one element: the classes, the targets
    // and the mask lengths must agree.
    bool mergeMask(const Selection* other, bool add);

    std::vector<std::uint8_t> mMask;
};

class EmptySelection : public Selection {
public:
    Kind kind() const override { return Empty; }
    void invert() override {}
};
