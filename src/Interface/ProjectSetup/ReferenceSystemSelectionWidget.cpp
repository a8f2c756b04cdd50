/*
 * Lets the user pick an input system, a target projection and a unit, and converts points from the
 * input to the target system. rebuild() refills both combo boxes from mSource and mTarget, and
 * each item carries its entry kind as data, since positions shift when a chosen projection is
 * listed. The change handlers may open the projection dialog, copy its result and rebuild with
 * signals blocked before the widget's own signal goes out. isComplete, isValid and convertPoint
 * read that same state.
 */
#include "Interface/ProjectSetup/ReferenceSystemSelectionWidget.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "Interface/Common/DialogRunner.h"
#include "Interface/ProjectSetup/ProjCSSelectionDialog.h"
#include "InterfaceCore/Transforms/ProjectCoordinateSystem.h"
#include "VeskCore/Assert.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UserPrompts.h"
#include "Workspace/WorkspaceDocumentInterface.h"

namespace {

// An ordinary, selectable item in both boxes, which is why isComplete has to reject it. In the
// target box it stands for no choice.
const char kReferenceSeparator[] = "----------------------";

} // namespace

ReferenceSystemSelectionWidget::ReferenceSystemSelectionWidget(const ApplicationContext& context, QWidget* parent,
                                                               bool takeFromProject,
                                                               const WorkspaceDocumentInterface* project)
    : QWidget(parent), mContext(context), mTakeFromProject(takeFromProject), mProject(project)
{
    auto* box = new QGroupBox(tr("Coordinate Reference System"), this);
    mSourceBox = new QComboBox(box);
    mSourceBox->setObjectName("SourceSystem");
    mTargetBox = new QComboBox(box);
    mTargetBox->setObjectName("TargetSystem");
    mUnit = new QLineEdit(box);
    auto* grid = new QGridLayout(box);
    grid->addWidget(new QLabel(tr("Input Ref. System:"), box), 0, 0);
    grid->addWidget(mSourceBox, 0, 1);
    grid->addWidget(new QLabel(tr("Target Ref. System:"), box), 0, 2);
    grid->addWidget(mTargetBox, 0, 3);
    grid->addWidget(new QLabel(tr("Unit Of Measurement:"), box), 1, 0);
    grid->addWidget(mUnit, 1, 1);
    grid->setColumnStretch(1, 100);
    grid->setColumnStretch(3, 100);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(box);

    rebuild(LocalEntry);
    connect(mSourceBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &ReferenceSystemSelectionWidget::onSourceChanged);
    connect(mTargetBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &ReferenceSystemSelectionWidget::onDestinationChanged);
    connect(mUnit, &QLineEdit::textEdited, this, &ReferenceSystemSelectionWidget::unitOfMeasurementChanged);
}

ReferenceSystemSelectionWidget::~ReferenceSystemSelectionWidget() = default;

int ReferenceSystemSelectionWidget::sourceEntry() const { return mSourceBox->currentData().toInt(); }

int ReferenceSystemSelectionWidget::targetEntry() const { return mTargetBox->currentData().toInt(); }

QString ReferenceSystemSelectionWidget::unitOfMeasurement() const { return mUnit->text(); }

void ReferenceSystemSelectionWidget::rebuild(int wantedSource)
{
    // Clearing and refilling would otherwise raise currentIndexChanged and re-enter the change
    // handlers, which call this method themselves.
    const QSignalBlocker sourceBlocker(mSourceBox);
    const QSignalBlocker targetBlocker(mTargetBox);
    mSourceBox->clear();
    mSourceBox->addItem(tr("Local CS"), int(LocalEntry));
    mSourceBox->addItem(tr("Geographic CS"), int(GeographicEntry));
    mSourceBox->addItem(kReferenceSeparator, int(SeparatorEntry));
    if (mSource.isSupportedProjection())
        mSourceBox->addItem(QString::fromStdString(mSource.displayName()), int(ListedEntry));
    mSourceBox->addItem(tr("Select Projection CS..."), int(SelectEntry));
    const int wanted = mSourceBox->findData(wantedSource);
    // An entry that is no longer in the box, such as a listed projection that was dropped, falls
    // back to Local CS at index 0.
    mSourceBox->setCurrentIndex(wanted >= 0 ? wanted : 0);

    mTargetBox->clear();
    mTargetBox->addItem(kReferenceSeparator, int(SeparatorEntry));
    if (mTarget.isSupportedProjection())
        mTargetBox->addItem(QString::fromStdString(mTarget.displayName()), int(ListedEntry));
    // This has to stay the last item: onDestinationChanged recognises it by position, not by its
    // data.
    mTargetBox->addItem(tr("Select Projection CS..."), int(SelectEntry));
    const int listed = mTargetBox->findData(int(ListedEntry));
    mTargetBox->setCurrentIndex(listed >= 0 ? listed : 0);

    const int source = sourceEntry();
    mTargetBox->setEnabled(source == GeographicEntry || source == ListedEntry);
}

// The dialog is created on first use and kept for later calls. The result points to what the
// dialog returns, so both callers copy it at once; null means the dialog was not accepted.
const WktParser* ReferenceSystemSelectionWidget::chooseProjectedSystem()
{
    if (!mDialog)
        mDialog = new ProjCSSelectionDialog(mContext, this);
    const bool accepted = DialogRunner::run(mContext, *mDialog);
    mDialog->hide();
    return accepted ? mDialog->selectedProjCS() : nullptr;
}

void ReferenceSystemSelectionWidget::onSourceChanged(int index)
{
    const int entry = mSourceBox->itemData(index).toInt();
    if (entry == SelectEntry) {
        const WktParser* chosen = chooseProjectedSystem();
        mSource = chosen ? *chosen : WktParser();
        // After a cancel the choice before returns; a listed system is gone.
        rebuild(mSource.isSupportedProjection() ? int(ListedEntry)
                                                : (mLastSource == ListedEntry ? int(LocalEntry) : mLastSource));
    }
    // Read after the possible rebuild, so that mLastSource holds the entry now shown and a later
    // cancel can return to it.
    mLastSource = sourceEntry();
    const int source = sourceEntry();
    mTargetBox->setEnabled(source == GeographicEntry || source == ListedEntry);
    // mSource keeps a listed projection while Local or Geographic CS is selected, so the pointer
    // does not tell receivers which entry is active; sourceEntry() does.
    emit sourceChanged(&mSource);
}

void ReferenceSystemSelectionWidget::onDestinationChanged(int index)
{
    if (index == mTargetBox->count() - 1) {
        const WktParser* chosen = chooseProjectedSystem();
        // A cancel empties the target, so the rebuild below goes back to the separator; the unit
        // text stays as it was.
        mTarget = chosen ? *chosen : WktParser();
        if (chosen && mTarget.isSupportedProjection()) {
            const QString unit = mTarget.units().empty() ? QString()
                                                         : QString::fromStdString(mTarget.units().begin()->first);
            mUnit->setText(ProjectCoordinateSystem::unitTextOfName(unit));
            // setText does not raise textEdited, so the new unit has to be announced here.
            emit unitOfMeasurementChanged(mUnit->text());
        }
    }
    // Runs for every change, so picking the separator while a projection is listed jumps back to
    // that projection.
    rebuild(sourceEntry());
    emit destinationChanged(&mTarget);
}

void ReferenceSystemSelectionWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (mTakeFromProject && mProject) {
        // Each show loads the source and unit from the project again, replacing what was picked
        // since the last one. The target is left alone.
        mSource = WktParser(mProject->projectionMethod().toStdString());
        mUnit->setText(mProject->unitOfMeasurement());
        rebuild(mSource.isSupportedProjection() ? int(ListedEntry) : sourceEntry());
        // rebuild blocks the box's signals, so onSourceChanged does not run and mLastSource has to
        // be brought up to date here.
        mLastSource = sourceEntry();
    }
}

bool ReferenceSystemSelectionWidget::isComplete() const
{
    if (sourceEntry() == SeparatorEntry)
        return false;
    return !mTargetBox->isEnabled() || targetEntry() != SeparatorEntry;
}

// Stricter than isComplete: unless the source is Local CS, the target has to be a listed,
// supported projection.
bool ReferenceSystemSelectionWidget::isValid() const
{
    if (!isComplete())
        return false;
    const int source = sourceEntry();
    if (source == LocalEntry)
        return true;
    const bool sourceUsable =
        source == GeographicEntry || (source == ListedEntry && mSource.isSupportedProjection());
    return sourceUsable && targetEntry() == ListedEntry && mTarget.isSupportedProjection();
}

// Converts x and y in place with geographic coordinates as the middle step: a listed source is
// first turned into geographic values, while a geographic source goes straight to the target
// projection. Local CS leaves both values unchanged and still returns true.
bool ReferenceSystemSelectionWidget::convertPoint(double& x, double& y) const
{
    const int source = sourceEntry();
    if (source == LocalEntry)
        return true;
    VESK_CHECK(source == GeographicEntry || (source == ListedEntry && mSource.isSupportedProjection()), false,
               "Source coordinate system not valid");
    VESK_CHECK(isValid(), false, "Target coordinate system not valid");
    if (source == ListedEntry)
        mSource.projectedToGeographic(x, y);
    mTarget.geographicToProjected(x, y);
    return true;
}
