/*
 * Keeps an ordered track of control points and turns it into section planes. Row i of the list
 * widget shows mTrack[i], so each edit changes both together. Edits and spin box changes end in
 * trackChanged, which recomputes the planes, then the ghost, then the button states. Showing the
 * dialog fills the targets, adds the ghost and all points, sets the default sizes and locks the
 * main window; hiding it removes the ghost and unlocks. Accepting hands the current planes and the
 * chosen target name to acceptSections.
 */
#include "Interface/Sections/TrackSectionsDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include "Interface/Common/SelectionToolSnapshot.h"
#include "Interface/Common/SectionTargets.h"
#include "Interface/Sections/SectionsTarget.h"
#include "InterfaceCore/Sections/TrackSections.h"
#include "Rendering/OgreScene.h"
#include "Rendering/RenderDocument/RenderDocument.h"
#include "Rendering/RenderDocument/RenderScene.h"
#include "Rendering/SectionsRenderObject.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UserPrompts.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"

namespace {

// Width, height and depth share this box: steps of 0.05, with two decimals.
QDoubleSpinBox* sizeBox(double minimum, double maximum)
{
    auto* box = new QDoubleSpinBox;
    box->setRange(minimum, maximum);
    box->setSingleStep(0.05);
    box->setDecimals(2);
    return box;
}

} // namespace

// The snapshot is taken while the members are initialised, before showEvent changes which objects
// are visible; taken later, it would give back the wrong state.
TrackSectionsDialog::TrackSectionsDialog(const InterfaceServices& services, QWidget* parent)
    : QDialog(parent), mServices(services), mBefore(new SelectionToolSnapshot(services, this))
{
    setObjectName("Interface/TrackSectionDialog");
    setWindowTitle(tr("Track Sections"));
    mRender = services.renderDocument();
    // A render document without a scene counts as none, so updateGhost has a single null test to
    // make.
    if (mRender && !mRender->ogreScene())
        mRender = nullptr;

    mList = new QListWidget;
    auto* buttons = new QVBoxLayout;
    // The order has to match the Button enum and the indices 0 to 5 used in the connections and in
    // updateButtons; a new button in the middle would shift them all.
    for (const QString& text : {tr("Add All"), tr("Remove All"), tr("Add"), tr("Remove"), tr("Move Up"), tr("Move Down")}) {
        auto* button = new QPushButton(text);
        buttons->addWidget(button);
        mButtons.append(button);
    }
    buttons->addStretch();
    for (int i : {3, 4, 5})
        mButtons[i]->setEnabled(false);
    auto* top = new QHBoxLayout;
    top->addWidget(mList);
    top->addLayout(buttons);

    mCount = new QSpinBox;
    mCount->setRange(1, 100);
    mWidth = sizeBox(1, 1000);
    mHeight = sizeBox(1, 1000);
    mDepth = sizeBox(0.000001, 99.99);
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(tr("Width")), 0, 0);
    grid->addWidget(mWidth, 0, 1);
    grid->addWidget(new QLabel(tr("Height")), 0, 2);
    grid->addWidget(mHeight, 0, 3);
    grid->addWidget(new QLabel(tr("Sections")), 1, 0);
    grid->addWidget(mCount, 1, 1);
    grid->addWidget(new QLabel(tr("Depth")), 1, 2);
    grid->addWidget(mDepth, 1, 3);
    mTarget = new QComboBox;
    auto* target = new QHBoxLayout;
    target->addWidget(new QLabel(tr("Reference Object")));
    target->addWidget(mTarget, 1);
    mBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    mBox->setCenterButtons(true);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(grid);
    layout->addLayout(target);
    layout->addWidget(mBox);

    connect(mTarget, qOverload<int>(&QComboBox::currentIndexChanged), this, &TrackSectionsDialog::onTargetObjectChanged);
    connect(mList, &QListWidget::currentRowChanged, this, &TrackSectionsDialog::onCurrentRowChanged);
    // The spin boxes are connected straight to the signal, which drops their value; updateTrack
    // reads the boxes itself.
    connect(mCount, qOverload<int>(&QSpinBox::valueChanged), this, &TrackSectionsDialog::trackChanged);
    for (QDoubleSpinBox* box : {mWidth, mHeight, mDepth})
        connect(box, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &TrackSectionsDialog::trackChanged);
    connect(mButtons[0], &QPushButton::clicked, this, &TrackSectionsDialog::onAddAllClicked);
    connect(mButtons[1], &QPushButton::clicked, this, &TrackSectionsDialog::onRemoveAllClicked);
    connect(mButtons[2], &QPushButton::clicked, this, &TrackSectionsDialog::onAddClicked);
    connect(mButtons[3], &QPushButton::clicked, this, &TrackSectionsDialog::onRemoveClicked);
    connect(mButtons[4], &QPushButton::clicked, this, &TrackSectionsDialog::onMoveUpClicked);
    connect(mButtons[5], &QPushButton::clicked, this, &TrackSectionsDialog::onMoveDownClicked);
    connect(mBox, &QDialogButtonBox::accepted, this, &TrackSectionsDialog::accept);
    connect(mBox, &QDialogButtonBox::rejected, this, &TrackSectionsDialog::reject);
    connect(this, &TrackSectionsDialog::trackChanged, this, &TrackSectionsDialog::onTrackChanged);
}

TrackSectionsDialog::~TrackSectionsDialog() = default;

QPushButton* TrackSectionsDialog::okButton() const { return mBox->button(QDialogButtonBox::Ok); }

QString TrackSectionsDialog::controlPointLabel(const WorkspaceControlPoint& point)
{
    const Eigen::VectorXd& p = point.position();
    return QString("%1 @ ( %2 %3 %4 )")
        .arg(QString::fromStdString(point.getName()))
        .arg(p(0), 0, 'f', 3)
        .arg(p(1), 0, 'f', 3)
        .arg(p(2), 0, 'f', 3);
}

// The planes come first because the ghost is drawn from mTrackSections; in the other order it
// would show the previous track.
void TrackSectionsDialog::onTrackChanged()
{
    updateTrack();
    updateGhost();
    updateButtons();
}

// Rebuilds all planes from the points in track order. Three points with a count of 5 make two
// segments, so 2 x 5 + 1 = 11 planes.
void TrackSectionsDialog::updateTrack()
{
    std::vector<Eigen::Vector3d> positions;
    for (const WorkspaceControlPointPtr& point : mTrack) {
        const Eigen::VectorXd& p = point->position();
        positions.emplace_back(p(0), p(1), p(2));
    }
    mTrackSections = trackSectionPlanes(positions, mCount->value(), {mWidth->value(), mHeight->value(), mDepth->value()});
}

void TrackSectionsDialog::updateGhost()
{
    // There is no ghost until showEvent adds one, and mRender turns null when the view goes; calls
    // in either state do nothing.
    if (!mGhost || !mRender)
        return;
    mGhost->setSections(mTrackSections);
    mGhost->setColour(Ogre::ColourValue(0.85f, 0.42f, 0.8f, 0.6f));
    mGhost->update(true);
}

// Adding is possible while the list is shorter than the document's control points. Moving needs a
// neighbour on that side: with three rows and row 0 current, Move Up is off and Move Down on. OK
// needs two points, the least that make a segment.
void TrackSectionsDialog::updateButtons()
{
    const int c = getNumberOfControlPoints(mServices.workspaceDocument());
    const int items = mList->count(), row = mList->currentRow(), n = mTrack.size();
    mButtons[0]->setEnabled(items < c);
    mButtons[2]->setEnabled(items < c);
    mButtons[1]->setEnabled(items > 0);
    mButtons[3]->setEnabled(items > 0);
    mButtons[4]->setEnabled(n >= 2 && row > 0);
    mButtons[5]->setEnabled(n >= 2 && row >= 0 && row < items - 1);
    okButton()->setEnabled(n >= 2);
}

// Choosing another row leaves the track as it is, so the planes are not recomputed; only the move
// buttons depend on the row.
void TrackSectionsDialog::onCurrentRowChanged(int)
{
    updateButtons();
    updateGhost();
}

// Points already in the track are skipped: an order set by hand stays in front, the missing points
// follow in document order, and a second click adds nothing.
void TrackSectionsDialog::onAddAllClicked()
{
    for (const WorkspaceControlPointPtr& point : mServices.workspaceDocument().controlPoints())
        if (!mTrack.contains(point)) {
            mTrack.append(point);
            mList->addItem(controlPointLabel(*point));
        }
    mList->setCurrentRow(0);
    emit trackChanged();
}

void TrackSectionsDialog::onAddClicked()
{
    // The two lists run in parallel: the index of the chosen label is also the index of its point.
    QVector<WorkspaceControlPointPtr> offered;
    QStringList labels;
    for (const WorkspaceControlPointPtr& point : mServices.workspaceDocument().controlPoints())
        if (!mTrack.contains(point)) {
            offered.append(point);
            labels << controlPointLabel(*point);
        }
    const QString chosen =
        mServices.context().prompts().chooseItem(tr("Select a control point"), tr("Control point:"), labels);
    // An empty answer counts as cancelled and gives -1. When two points share name and
    // coordinates, their labels are equal and the first is taken; the second is still offered next
    // time.
    const int index = chosen.isEmpty() ? -1 : labels.indexOf(chosen);
    if (index >= 0) {
        mTrack.append(offered[index]);
        mList->addItem(chosen);
    }
    mList->setCurrentRow(mList->count() - 1);
    emit trackChanged();
}

void TrackSectionsDialog::onRemoveClicked()
{
    const int row = mList->currentRow();
    // The row is -1 when nothing is selected.
    if (row >= 0 && row < mTrack.size()) {
        // The track is shortened first, since takeItem can change the current row and so run
        // updateButtons at once. takeItem also hands the item over to the caller, hence the
        // delete.
        mTrack.removeAt(row);
        delete mList->takeItem(row);
    }
    // The last row becomes current, so repeated clicks empty the track from its end; for an empty
    // list this is -1, no selection.
    mList->setCurrentRow(mList->count() - 1);
    emit trackChanged();
}

void TrackSectionsDialog::onRemoveAllClicked()
{
    mTrack.clear();
    mList->clear();
    emit trackChanged();
}

// Moves the current row by one place, up for -1 and down for 1. The list takes the item out and
// puts it back while the track swaps two entries; both give the same order only for neighbours, so
// a larger offset would break the pairing.
void TrackSectionsDialog::moveRow(int offset)
{
    const int row = mList->currentRow(), to = row + offset;
    // Leaves without a change when no row is current or the target lies outside, such as row 0
    // moved up to -1.
    if (row < 0 || to < 0 || to >= mList->count() || to >= mTrack.size())
        return;
    QListWidgetItem* item = mList->takeItem(row);
    mList->insertItem(to, item);
    mList->setCurrentRow(to);
    std::swap(mTrack[row], mTrack[to]);
    emit trackChanged();
}

void TrackSectionsDialog::onMoveUpClicked() { moveRow(-1); }
void TrackSectionsDialog::onMoveDownClicked() { moveRow(1); }

void TrackSectionsDialog::onTargetObjectChanged(int) { SectionTargets::showOnlyCurrent(mServices, *mTarget); }

// Closing a visible QDialog also ends here, so the close button and the close after an import
// restore the earlier state too, while accepting a mesh cut does not.
void TrackSectionsDialog::reject()
{
    mBefore->restore();
    QDialog::reject();
}

void TrackSectionsDialog::accept()
{
    // The planes are those of the last trackChanged. When the target name matches nothing, the
    // dialog simply stays open.
    acceptSections(mServices, *this, okButton(), mTarget->currentText(), mTrackSections, SectionSliceKind::Drawings);
}

void TrackSectionsDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    const int c = getNumberOfControlPoints(mServices.workspaceDocument());
    if (c < 2) {
        // With one point present the text asks for 2 - 1 = 1 more, with none for 2.
        mServices.showWarningMessageBox(tr("Please add at least %1 %2 to the workspace to use track sections")
                                            .arg(2 - c)
                                            .arg(c == 1 ? tr("control point") : tr("control points")),
                                        this);
        // The dialog is still being shown, so the close waits for the event loop. The return below
        // leaves the main window unlocked and adds no ghost.
        QTimer::singleShot(0, this, &QDialog::close);
        return;
    }
    {
        // Filling the combo would report index changes along the way; with its signals blocked,
        // the visibility is set once, by the explicit call below.
        const QSignalBlocker blocker(mTarget);
        fillSectionsTargets(*mTarget, mServices.workspaceDocument());
    }
    onTargetObjectChanged(mTarget->currentIndex());
    mGhost.add(mRender);
    // This needs the ghost in place, as it already emits trackChanged and draws the planes, at
    // first with the sizes the boxes held before.
    onAddAllClicked();
    {
        // Blocking the boxes saves four recomputations; the one trackChanged below covers them
        // all. The defaults are set again at each showing, so sizes typed earlier are not kept.
        const QSignalBlocker a(mCount), b(mWidth), d(mHeight), e(mDepth);
        mCount->setValue(5);
        mWidth->setValue(4);
        mHeight->setValue(4);
        mDepth->setValue(0.2);
    }
    emit trackChanged();
    mServices.setShellEnabled(false);
    okButton()->setEnabled(!mTrack.isEmpty());
}

// Undoes showEvent's lock and ghost however the dialog goes away, including the early close for
// too few points, where neither was set up.
void TrackSectionsDialog::hideEvent(QHideEvent* event)
{
    mServices.setShellEnabled(true);
    mGhost.remove();
    QDialog::hideEvent(event);
}

void TrackSectionsDialog::open(const InterfaceServices& services, bool closeOnWorkspaceChange)
{
    // The factory holds its own copy of the services, so it does not rely on the caller's
    // reference.
    services.openToolWindow<TrackSectionsDialog>([services] { return new TrackSectionsDialog(services, services.window()); }, true, false,
                                   closeOnWorkspaceChange);
}
