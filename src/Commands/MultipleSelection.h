#pragma once
// A selection over several elements: one member per element, each a selection
// on that element. Deleting deletes every member's items; it is allowed
// when every member allows it.
#include <vector>

#include "Commands/Selection.h"

class MultipleSelection : public Selection {
public:
    using Member = VeskCore::Pointer0<Selection>;

    void add(const Member& member);
    const std::vector<Member>& members() const { return mMembers; }

    std::size_t count() const override;
    bool canDelete() const override;
    void deleteItems() override;
    void restoreItems() override;

private:
    std::vector<Member> mMembers;
};
