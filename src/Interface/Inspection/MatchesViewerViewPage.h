#pragma once
// The matches viewer's second page: both photographs with the matches of
// the chosen pair, a density slider that keeps the most accurate fraction
// of the observations, the largest reprojection error of what it keeps and
// the number of points each camera sees. Entering the page recomputes
// everything for the current pair.
#include <QWizardPage>

#include "Interface/Common/InterfaceServices.h"
#include "InterfaceCore/ImageMatches.h"
#include "Workspace/WorkspaceCamera.h"

class MatchesViewerGraphicsView;
class MatchesViewerWizard;
class QLabel;
class QSlider;

class MatchesViewerViewPage : public QWizardPage {
    Q_OBJECT
public:
    MatchesViewerViewPage(const InterfaceServices& services, MatchesViewerWizard* wizard);

    void initializePage() override;
    // Fills the lists for the pair (off the GUI thread, behind the progress
    // display).
    void computeMatches(const WorkspaceCameraPtr& left, const WorkspaceCameraPtr& right);

    const ImageMatches& imageMatches() const { return mMatches; }
    MatchesViewerGraphicsView* graphicsView() const { return mView; }
    QSlider* densitySlider() const { return mSlider; }
    QLabel* errorLabel() const { return mErrorLabel; }
    QLabel* leftPointsLabel() const { return mLeftPoints; }
    QLabel* rightPointsLabel() const { return mRightPoints; }

    // The 20 half-transparent colours of the matches, and the colour of the
    // observations without one.
    static QColor matchColour(int index);
    static QColor singleColour();

private slots:
    void drawMatches(double density);

private:
    InterfaceServices mServices;
    MatchesViewerWizard* mWizard;
    ImageMatches mMatches;
    MatchesViewerGraphicsView* mView;
    QLabel* mLeftPoints;
    QLabel* mRightPoints;
    QSlider* mSlider;
    QLabel* mErrorLabel;
};
