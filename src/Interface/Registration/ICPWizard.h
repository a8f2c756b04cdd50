#pragma once
// The Multi-ICP wizard: registers several dense clouds and meshes (the
// structured ones as one group led by one of them) into one reference
// system, a pairwise ICP along the chosen pairings then one global
// minimisation, applied as one undo step. Pages by id: introduction 0,
// objects 1, reference 2, pairings 4, parameters 5, run 6, results 7.
#include <memory>

#include <QWizard>

#include "Interface/Common/InterfaceServices.h"
#include "Interface/Registration/ICPWizardSharedData.h"

class ICPWizard : public QWizard {
    Q_OBJECT
public:
    enum PageId {
        IntroPageId = 0,
        FilterPageId = 1,
        ReferencePageId = 2,
        PairingsPageId = 4,
        ParamsPageId = 5,
        RunPageId = 6,
        ResultPageId = 7
    };

    ICPWizard(const InterfaceServices& services, QWidget* parent = nullptr);
    // The Tools menu's entry: the wizard run to its end.
    static void open(const InterfaceServices& services);
    ~ICPWizard() override;

    const std::shared_ptr<ICPWizardSharedData>& sharedData() const { return mData; }
    const InterfaceServices& services() const { return mServices; }
    WorkspaceDocument& document() const { return mServices.workspaceDocument(); }

private:
    InterfaceServices mServices;
    std::shared_ptr<ICPWizardSharedData> mData;
};
