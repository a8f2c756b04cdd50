/*
 * Builds the dialog's controls around the size of the active viewport's window and, on Ok, runs
 * one chain in accept(): size check, file choice, off-screen render, encoding and commit. A
 * refused size or a failed write returns early with the dialog still open, while a cancelled file
 * choice closes it. The two size boxes correct one another through ScreenShotRules, with signals
 * blocked so that one edit causes one correction. The render document is held through a QPointer
 * and tested before use, since it can disappear while the dialog is open.
 */
#include "Interface/Shell/ScreenShotDialog.h"

#include <OgreRenderWindow.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include "Interface/Shell/FileMenu.h"
#include "Interface/Shell/MainWindow.h"
#include "Interface/Shell/SceneMenu.h"
#include "Interface/Shell/ScreenShotRules.h"
#include "Rendering/RenderDocument/RenderDocument.h"
#include "Rendering/RenderDocument/ViewportController.h"
#include "Rendering/RenderDocument/SceneCapture.h"
#include "Rendering/Viewport/Viewport.h"
#include "VeskCore/InputOutput/AtomicOutputFile.h"
#include "VeskCore/Settings/Settings.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UserPrompts.h"

namespace {

QSpinBox* sideBox(int value, QWidget* parent)
{
    auto* box = new QSpinBox(parent);
    // The range has to come before the value: a new QSpinBox accepts 0 to 99, so a width of 1920
    // set first would be cut to 99.
    box->setRange(1, ScreenShotRules::kMaximumSide);
    box->setSingleStep(1);
    box->setMaximumWidth(100);
    box->setValue(value);
    return box;
}

QHBoxLayout* labelled(const QString& text, QWidget* control, QWidget* parent)
{
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(text, parent));
    row->addWidget(control);
    return row;
}

// A null window, a missing scene menu and a menu of another type all end in null, which the dialog
// accepts as having nothing to capture.
RenderDocument* shownDocument(MainWindow* window)
{
    auto* scene = window ? qobject_cast<SceneMenu*>(window->menu(MainWindow::SceneMenuId)) : nullptr;
    return scene ? scene->renderDocument() : nullptr;
}

} // namespace

ScreenShotDialog::ScreenShotDialog(MainWindow* parent)
    : QDialog(parent), mWindow(parent), mRender(shownDocument(parent))
{
    setObjectName("Interface/ScreenShotDialog");
    setWindowTitle(tr("Take Screenshot"));
    int width = 1, height = 1;
    // Without a document, an active viewport or a render window the size stays 1 x 1, which gives
    // the rules a ratio of 1.
    if (mRender && mRender->viewport().activeViewport())
        if (Ogre::RenderWindow* window = mRender->viewport().activeViewport()->renderWindow()) {
            width = int(window->getWidth());
            height = int(window->getHeight());
        }
    // The ratio is taken once, here: resizing the view while the dialog is open does not change
    // it.
    mRules = new ScreenShotRules(width, height);

    auto* frame = new QFrame(this);
    // A window side above kMaximumSide is cut by the box's range, while mRules keeps the ratio of
    // the uncut size.
    mWidth = sideBox(width, frame);
    mHeight = sideBox(height, frame);
    mKeepAspectRatio = new QCheckBox(tr("Keep Window Aspect Ratio"), frame);
    mKeepAspectRatio->setChecked(true);
    mTransparent = new QCheckBox(tr("Transparent Background"), frame);
    mTransparent->setChecked(true);
    mQuality = new QSlider(Qt::Horizontal, frame);
    mQuality->setRange(1, 100);
    mQuality->setValue(100);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, frame);

    auto* controls = new QVBoxLayout(frame);
    controls->addLayout(labelled(tr("Width"), mWidth, frame));
    controls->addLayout(labelled(tr("Height"), mHeight, frame));
    controls->addWidget(mKeepAspectRatio);
    controls->addWidget(mTransparent);
    controls->addLayout(labelled(tr("Quality"), mQuality, frame));
    controls->addWidget(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(frame);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(buttons, &QDialogButtonBox::accepted, this, &ScreenShotDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Connected after the boxes have their first values, so filling them does not run the aspect
    // ratio slots.
    connect(mWidth, qOverload<int>(&QSpinBox::valueChanged), this, &ScreenShotDialog::widthChanged);
    connect(mHeight, qOverload<int>(&QSpinBox::valueChanged), this, &ScreenShotDialog::heightChanged);
    // clicked(), unlike toggled(), is not emitted by setChecked(), so code that sets the box
    // leaves the height alone.
    connect(mKeepAspectRatio, &QCheckBox::clicked, this, &ScreenShotDialog::keepAspectRatioClicked);
}

// The rules are not a QObject, so no parent deletes them.
ScreenShotDialog::~ScreenShotDialog() { delete mRules; }

// Without the block, a height set by widthChanged() would run heightChanged() and overwrite the
// width just entered: in a 1920 x 1080 view a width of 1000 gives a height of 562, which would
// turn the width into 999. The former blocking state is put back, so a box its caller had already
// blocked stays blocked.
void ScreenShotDialog::setQuietly(QSpinBox* box, int value)
{
    const bool blocked = box->blockSignals(true);
    box->setValue(value);
    box->blockSignals(blocked);
}

void ScreenShotDialog::widthChanged(int referenceValue)
{
    if (mKeepAspectRatio->isChecked())
        setQuietly(mHeight, mRules->heightFor(referenceValue));
}

void ScreenShotDialog::heightChanged(int referenceValue)
{
    if (mKeepAspectRatio->isChecked())
        setQuietly(mWidth, mRules->widthFor(referenceValue));
}

// The width wins when the ratio is switched on again; switching it off changes neither side.
void ScreenShotDialog::keepAspectRatioClicked()
{
    if (mKeepAspectRatio->isChecked())
        setQuietly(mHeight, mRules->heightFor(mWidth->value()));
}

void ScreenShotDialog::accept()
{
    UserPrompts& prompts = mWindow->context().prompts();
    const int width = mWidth->value(), height = mHeight->value();
    // Without a document the limit is 0, which fits() lets pass; the run then ends below with the
    // capture failure.
    const unsigned limit = mRender ? mRender->capture().maxImageSize() : 0;
    if (!ScreenShotRules::fits(width, height, limit)) {
        prompts.showBox(UserPrompts::Box::Warning,
                        tr("The graphics adapter renders images of at most %1 x %1 pixels: %2 x %3 is too large.")
                            .arg(limit)
                            .arg(width)
                            .arg(height));
        return;
    }
    const bool transparent = mTransparent->isChecked();
    VeskCore::Settings* settings = mWindow->context().settings();
    QString filter;
    const QString chosen =
        prompts.chooseSaveFileOfType(tr("Save Image"), FileMenu::startFolder(settings, "Screenshot"),
                                     ScreenShotRules::filters(transparent), &filter);
    if (chosen.isEmpty()) {
        QDialog::accept();
        return;
    }
    const QString file = ScreenShotRules::fileName(chosen, filter);
    // The document is tested again because it may have been destroyed while the file was being
    // chosen; a null image then stands for the failed capture.
    const QImage image =
        mRender ? mRender->capture().grabImage(unsigned(width), unsigned(height), transparent) : QImage();
    // Written beside the file, then renamed over it.
    VeskCore::AtomicOutputFile out(QFile::encodeName(file).toStdString());
    // Failures are recorded with fail() instead of being shown here, so the commit below is the
    // one place that reports them. A null format makes QImage pick the encoder from the suffix of
    // out.path(), so that path has to end in the image's extension.
    if (image.isNull())
        out.fail(tr("the view could not be captured").toStdString());
    else if (out.isOpen() && !image.save(QFile::decodeName(out.path().c_str()), nullptr, mQuality->value()))
        out.fail(tr("the image could not be encoded").toStdString());
    if (!out.commit()) {
        prompts.showBox(UserPrompts::Box::Warning,
                        tr("The image could not be saved to %1: %2.").arg(file, QString::fromStdString(out.reason())));
        return;
    }
    // Reached after a successful commit, so a failed write leaves the remembered folder as it was.
    if (settings)
        settings->setValue("Directories", "Screenshot", QFileInfo(file).absolutePath().toStdString());
    QDialog::accept();
}
