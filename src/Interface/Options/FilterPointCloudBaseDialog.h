#pragma once
// The frame of the dense point-cloud filter dialogs (FilterElementDialog
// over the dense clouds). Any change of the project closes the dialog (so
// does a successful run); a run that changes nothing, or whose filter
// throws (reported), leaves it open and the project as it was.
#include "Interface/Options/FilterElementDialog.h"
#include "Interface/Options/FilterElementKind.h"

class FilterPointCloudBaseDialog : public FilterElementDialog<StereoPointCloudFilterKind> {
    Q_OBJECT
public:
    // listAll: every dense cloud, else only those with visibility; preselect
    // (may be null): the cloud chosen first, else the first listed.
    FilterPointCloudBaseDialog(const InterfaceServices& services, bool listAll,
                               VeskCore::Pointer0<VeskBramor::StereoPointCloud> preselect, QWidget* parent = nullptr);
    ~FilterPointCloudBaseDialog() override;

    QComboBox* cloudList() const { return mCloudList; }
    VeskCore::Pointer0<VeskBramor::StereoPointCloud> filteredCloud() const { return filteredData(); }

protected:
    WorkspaceStereoPointCloudPtr cloudAt(int index) const { return elementAt(index); }

    QComboBox* const mCloudList;
    QHBoxLayout* const mCloudRow;
};
