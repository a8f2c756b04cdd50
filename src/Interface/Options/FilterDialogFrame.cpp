/*
 * Builds the window, the element list and the buttons, and takes the snapshot that reject() gives
 * back. The Apply button and the list lead to the subclass through run() and showElement(), while
 * the progress display only sets two flags. Placing mElementRow and mButtonBox in mContentLayout,
 * and that layout on mContentFrame, is left to the subclass.
 */
#include "Interface/Options/FilterDialogFrame.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "Interface/Common/SelectionToolSnapshot.h"
#include "InterfaceCore/ProgressBarQt.h"
#include "Rendering/RenderDocument/RenderDocument.h"
#include "VeskCore/Assert.h"
#include "Workspace/ApplicationContext.h"

FilterDialogFrame::FilterDialogFrame(const InterfaceServices& services, const Setup& setup, const QStringList& names,
                                     QWidget* parent)
    : QDialog(parent), mServices(services), mSetup(setup), mBefore(new SelectionToolSnapshot(services, this))
{
    mRender = services.renderDocument();
    // A document without a scene counts as no 3-D view, so one null test covers both cases.
    if (mRender && !mRender->ogreScene())
        mRender = nullptr;
    setWindowFlags(Qt::Tool);
    setObjectName(setup.objectName);
    setWindowTitle(setup.title);
    VESK_ASSERT(!names.isEmpty(), "No elements to filter in workspace");

    mContentFrame = new QFrame(this);
    mButtonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    mButtonBox->button(QDialogButtonBox::Ok)->setText(tr("Apply Filter"));
    auto* label = new QLabel(setup.listLabel, this);
    mElementList = new QComboBox(this);
    mElementList->addItems(names);
    mElementRow = new QHBoxLayout;
    mElementRow->addWidget(label);
    mElementRow->addWidget(mElementList);
    mContentLayout = new QVBoxLayout;
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(mContentFrame);

    connect(mButtonBox, &QDialogButtonBox::accepted, this, &FilterDialogFrame::onAcceptButton);
    // Closing a visible dialog makes Qt call reject(), so Cancel and the window's close button
    // both restore the view.
    connect(mButtonBox, &QDialogButtonBox::rejected, this, &FilterDialogFrame::close);
    if (ProgressBarQt* progress = ProgressBarQt::of(&services.context())) {
        // Queued delivery runs these slots in the dialog's own thread, whichever thread emits.
        connect(progress, &ProgressBarQt::aborted, this, &FilterDialogFrame::terminate, Qt::QueuedConnection);
        connect(progress, &ProgressBarQt::paused, this, &FilterDialogFrame::pause, Qt::QueuedConnection);
        connect(progress, &ProgressBarQt::resumed, this, &FilterDialogFrame::resume, Qt::QueuedConnection);
    }
    // Connected after addItems(), whose first entry changes the current index: a signal then would
    // reach the pure virtual showElement() before the subclass exists.
    connect(mElementList, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &FilterDialogFrame::onElementIndexChanged);
}

FilterDialogFrame::~FilterDialogFrame() = default;

QPushButton* FilterDialogFrame::applyButton() const { return mButtonBox->button(QDialogButtonBox::Ok); }

void FilterDialogFrame::terminate() { mAbortRequested = true; }
void FilterDialogFrame::pause() { mPauseRequested = true; }
void FilterDialogFrame::resume() { mPauseRequested = false; }
void FilterDialogFrame::onAcceptButton() { run(); }
void FilterDialogFrame::onElementIndexChanged(int index) { showElement(index); }

void FilterDialogFrame::reject()
{
    mBefore->restore();
    QDialog::reject();
}

void FilterDialogFrame::setRendering(bool on)
{
    if (!mRender)
        return;
    if (on)
        mRender->startRendering();
    else
        mRender->stopRendering();
}

void FilterDialogFrame::enableControls()
{
    // The button box keeps its own disabled state even inside the content frame, so both are
    // enabled.
    mButtonBox->setEnabled(true);
    mContentFrame->setEnabled(true);
}
