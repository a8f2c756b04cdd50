#pragma once
// A selection of items (points, triangles) on one element, as the
// selection and filter commands use it: the deletion of the selected items
// and their restoration. The selection tools derive their selections from
// it; EmptySelection selects nothing.
#include <cstdint>
#include <vector>

#include "VeskCore/ObjectSystems/Object.h"
#include "Workspace/WorkspaceObject.h"

class Selection : public VeskCore::Object {
public:
    ~Selection() override;

    // One byte per item of the element, non-zero for a selected one.
    const std::vector<std::uint8_t>& mask() const { return mMask; }
    void setMask(const std::vector<std::uint8_t>& mask) { mMask = mask; }

    // The number of selected items.
    virtual std::size_t count() const;
    // The element whose items are selected; Null for none.
    virtual WorkspaceObject target() const { return WorkspaceObject(); }
    // Whether deleting the selected items is allowed.
    virtual bool canDelete() const { return false; }
    // Removes the selected items from the element.
    virtual void deleteItems() {}
    // Puts the removed items back and selects them again.
    virtual void restoreItems() {}

protected:
    // The mask has one byte for each of count items, selects some and
    // leaves some.
    bool selectsSomeOf(std::size_t count) const;

    std::vector<std::uint8_t> mMask;
};

class EmptySelection : public Selection {};
