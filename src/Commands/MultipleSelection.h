#pragma once
// A selection over several elements: one part per element, each a selection
// on that element. Deleting deletes every part's items; it is allowed when
// every part allows it.
#include <vector>

#include "Commands/Selection.h"

class MultipleSelection : public Selection {
public:
    using Part = VeskCore::Pointer0<Selection>;

    void add(const Part& part);
    const std::vector<Part>& parts() const { return mParts; }

    std::size_t count() const override;
    bool canDelete() const override;
    void deleteItems() override;
    void restoreItems() override;

private:
    std::vector<Part> mParts;
};
