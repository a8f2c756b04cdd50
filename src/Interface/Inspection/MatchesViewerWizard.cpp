/*
 * Creates both pages with the wizard as parent and adds them in display order; the view page takes
 * its pair from the wizard's left and right camera on entry.
 */
#include "Interface/Inspection/MatchesViewerWizard.h"

#include "Interface/Inspection/MatchesViewerCamerasSelectionPage.h"
#include "Interface/Inspection/MatchesViewerViewPage.h"

MatchesViewerWizard::MatchesViewerWizard(const InterfaceServices& services, QWidget* parent) : QWizard(parent)
{
    setObjectName("MatchesViewerWizard");
    setWindowTitle(tr("Matches viewer wizard"));
    setWizardStyle(QWizard::ClassicStyle);
    setOption(QWizard::NoCancelButton);
    mSelectionPage = new MatchesViewerCamerasSelectionPage(services, this);
    mViewPage = new MatchesViewerViewPage(services, this);
    addPage(mSelectionPage);
    addPage(mViewPage);
}
