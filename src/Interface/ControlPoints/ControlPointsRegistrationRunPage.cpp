/*
 * Shows the transformation that the chosen pairs give and applies it when the wizard finishes.
 * initializePage() fits the pairs stored by the earlier page and keeps the result in mResult, and
 * validatePage() builds the command from that same result, so what is applied is what was shown.
 * The document is changed only through the pushed command.
 */
#include "Interface/ControlPoints/ControlPointsRegistrationRunPage.h"

#include <Eigen/Geometry>
#include <QLabel>
#include <QVBoxLayout>

#include "Interface/ControlPoints/ControlPointsRegistrationWizard.h"
#include "InterfaceCore/ControlPoints/ControlPointsRegistration.h"
#include "Workspace/UndoCommand.h"
#include "Workspace/WorkspaceDocument.h"

ControlPointsRegistrationRunPage::ControlPointsRegistrationRunPage(const InterfaceServices& services,
                                                                   QWidget* parent)
    : WizardPage(parent), mServices(services), mSummary(new QLabel(this))
{
    setObjectName(QStringLiteral("ControlPointsRegistrationRunPage"));
    setStyledTitle(tr("Registration"));
    setStyledSubTitle(tr("Finish moves the moving object onto the fixed one."));
    mSummary->setObjectName(QStringLiteral("Summary"));
    mSummary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(mSummary);
    layout->addStretch(1);
    setFinalPage(true);
}

void ControlPointsRegistrationRunPage::initializePage()
{
    const auto pairs =
        value(ControlPointsRegistrationWizard::kPairs).value<QVector<ControlPointsRegistration::Pair>>();
    mResult = ControlPointsRegistration::fit(pairs);
    // A failed fit shows its reason in place of the numbers, and mResult stays not ok for
    // validatePage().
    if (!mResult.ok) {
        mSummary->setText(mResult.message);
        return;
    }
    // Turns the rotation into one axis and an angle in radians, which is shown in degrees:
    // 1.570796 becomes about 90. For an angle of 0 the axis has no meaning.
    const Eigen::AngleAxisd turn(mResult.rotation);
    // Each arg() call fills the lowest numbered marker left, so the calls must stay in the order
    // of the markers. The first call fills %1 and %2 together.
    mSummary->setText(tr("Moving object: %1\nFixed object: %2\n\nScale: %3\nRotation: %4° about (%5, %6, %7)\n"
                         "Translation: (%8, %9, %10)\nRMS of the %11 pairs: %12")
                          .arg(value(ControlPointsRegistrationWizard::kMoving).value<WorkspaceObject>().displayName(),
                               value(ControlPointsRegistrationWizard::kFixed).value<WorkspaceObject>().displayName())
                          .arg(mResult.scale, 0, 'f', 8)
                          .arg(turn.angle() * 180.0 / M_PI, 0, 'f', 6)
                          .arg(turn.axis().x(), 0, 'f', 6)
                          .arg(turn.axis().y(), 0, 'f', 6)
                          .arg(turn.axis().z(), 0, 'f', 6)
                          .arg(mResult.translation.x(), 0, 'f', 4)
                          .arg(mResult.translation.y(), 0, 'f', 4)
                          .arg(mResult.translation.z(), 0, 'f', 4)
                          .arg(mResult.alignCount)
                          .arg(mResult.alignRms, 0, 'f', 6));
}

bool ControlPointsRegistrationRunPage::validatePage()
{
    const WorkspaceObject moving = value(ControlPointsRegistrationWizard::kMoving).value<WorkspaceObject>();
    UndoCommand* command = ControlPointsRegistration::makeCommand(moving, mResult);
    // Without a command nothing is pushed and false is returned. The warning blames the missing
    // object if the fit was good, otherwise it repeats the reason of the fit.
    if (!command) {
        mServices.showWarningMessageBox(mResult.ok ? tr("The moving object is gone.") : mResult.message, this);
        return false;
    }
    mServices.workspaceDocument().pushCommand(command);
    return true;
}
