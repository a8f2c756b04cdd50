#pragma once
// A selection over several elements: one member per element, each a selection
// on that element. Deleting deletes every member's items; it is allowed
// when every member allows it.
#include <vector>

#include "Commands/Selection.h"

class MultipleSelection : public Selection {
public:
    using Member = VeskCore::Pointer0<Selection>;

    MultipleSelection() = default;
    explicit MultipleSelection(const std::vector<Member>& members);

    void add(const Member& member);
    const std::vector<Member>& members() const { return mMembers; }

    Kind kind() const override { return Multiple; }
    std::size_t count() const override;
    // The members' elements, each once, in the members' order.
    std::vector<WorkspaceObject> targets() const override;
    bool canDelete() const override;
    void deleteItems() override;
    void restoreItems() override;
    void clear() override;
    void invert() override;
    // The members' cameras, each once, in no particular order.
    std::vector<DozuViD::Camera*> visibleCameras() const override;
    // Asks every member, even after one merged; true when any did.
    bool merge(const Selection* other, bool add) override;

private:
    std::vector<Member> mMembers;
};
