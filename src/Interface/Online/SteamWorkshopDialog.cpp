/*
 * Lays out the workshop item form and hands its values out through getters that read the widgets
 * directly. Nothing is cached, so the values stay readable after the dialog closes, for as long as
 * the object exists. OK and Cancel only set the dialog's result.
 */
#include "Interface/Online/SteamWorkshopDialog.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "Workspace/ApplicationContext.h"
#include "Workspace/UserPrompts.h"

SteamWorkshopDialog::SteamWorkshopDialog(const InterfaceServices& services, QWidget* parent)
    : QDialog(parent), mServices(services)
{
    setObjectName("SteamWorkshopDialog");
    setWindowTitle(tr("Steam Workshop Uploader"));
    auto* frame = new QFrame(this);
    auto* form = new QFormLayout(frame);

    mName = new QLineEdit(tr("My Awesome 3D Workshop Item"), frame);
    mName->setObjectName("ItemName");
    // The line edit itself enforces the limit: longer typed or pasted text is cut at 80
    // characters, so itemName() needs no check of its own.
    mName->setMaxLength(80);
    form->addRow(tr("Workshop Item name"), mName);
    mDescription = new QLineEdit(tr("My 3D model made with Ovt Corvane"), frame);
    mDescription->setObjectName("ItemDescription");
    mDescription->setMaxLength(200);
    form->addRow(tr("Workshop Item description"), mDescription);

    auto* visibility = new QHBoxLayout;
    mVisibility = new QButtonGroup(this);
    mVisibility->setExclusive(true);
    const QString labels[] = {tr("Private"), tr("Friends only"), tr("Public")};
    // The array index becomes the button id, and visibility() returns that id. "Friends only" is
    // entry 1 and so yields 1; reordering the labels would change what callers receive.
    for (int id = 0; id < 3; ++id) {
        auto* button = new QRadioButton(labels[id], frame);
        mVisibility->addButton(button, id);
        visibility->addWidget(button);
    }
    // One button is checked from the start, and an exclusive group does not let the user uncheck
    // it, so checkedId() does not return -1.
    mVisibility->button(2)->setChecked(true);
    form->addRow(tr("Visibility"), visibility);

    auto* preview = new QHBoxLayout;
    mPreview = new QLineEdit(frame);
    mPreview->setObjectName("PreviewIcon");
    // The path cannot be typed; it enters through the browse button and selectPreviewFile().
    mPreview->setReadOnly(true);
    auto* browse = new QPushButton("...", frame);
    browse->setObjectName("SelectPreview");
    preview->addWidget(mPreview);
    preview->addWidget(browse);
    form->addRow(tr("Preview Icon"), preview);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, frame);
    form->addRow(buttons);
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(frame);

    connect(buttons, &QDialogButtonBox::accepted, this, &SteamWorkshopDialog::onAcceptButton);
    connect(buttons, &QDialogButtonBox::rejected, this, &SteamWorkshopDialog::onRejectButton);
    // Connected to pressed rather than clicked, so the file prompt opens on mouse down.
    connect(browse, &QPushButton::pressed, this, &SteamWorkshopDialog::selectPreviewFile);
    // The size must be adjusted to the finished layout first, because the next line freezes
    // whatever size the dialog then has.
    adjustSize();
    setFixedSize(size());
}

QString SteamWorkshopDialog::itemName() const { return mName->text(); }

QString SteamWorkshopDialog::itemDescription() const { return mDescription->text(); }

int SteamWorkshopDialog::visibility() const { return mVisibility->checkedId(); }

QString SteamWorkshopDialog::previewFile() const { return mPreview->text(); }

// Whatever the prompt returns replaces the earlier path; an empty string clears the field.
void SteamWorkshopDialog::selectPreviewFile()
{
    mPreview->setText(mServices.context().prompts().chooseFile(tr("Open image file"), QDir::homePath(),
                                                               tr("Images | ( *.jpg *.jpeg *.png ) ")));
}
