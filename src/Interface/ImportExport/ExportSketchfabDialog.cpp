/*
 * Collects an API key and three descriptive texts in a modal form. The key is read from the
 * settings when the form is built and written back only on acceptance, while the texts are read
 * straight from their fields, so the caller must ask for them while the dialog still exists.
 */
#include "Interface/ImportExport/ExportSketchfabDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "VeskCore/Settings/Settings.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UserPrompts.h"

namespace {

// Limits the input and is also the exact length required on acceptance, so a key can fail only by
// being too short.
constexpr int kKeyLength = 32;

QLineEdit* fixedField(const QString& text, const char* name, QWidget* parent)
{
    auto* field = new QLineEdit(text, parent);
    field->setObjectName(name);
    field->setFixedWidth(256);
    return field;
}

} // namespace

ExportSketchfabDialog::ExportSketchfabDialog(const InterfaceServices& services, QWidget* parent)
    : QDialog(parent ? parent : services.window()), mServices(services)
{
    setObjectName("ExportSketchfabDialog");
    setWindowTitle(tr("Sketchfab Upload Settings"));
    VeskCore::Settings* settings = mServices.context().settings();
    QString key;
    if (settings) {
        // Adds the entry when it is missing, so that the read below finds one. Without settings
        // the field starts blank and an accepted key is not stored.
        if (!settings->contains("Sketchfab", "APIkey"))
            settings->setValue("Sketchfab", "APIkey", std::string());
        key = QString::fromStdString(settings->getString("Sketchfab", "APIkey"));
    }
    auto* frame = new QFrame(this);
    auto* form = new QFormLayout(frame);
    mKey = fixedField(key, "APIkey", frame);
    // QLineEdit also cuts text it already holds, so a longer stored key is shortened to 32
    // characters here.
    mKey->setMaxLength(kKeyLength);
    mKey->setEchoMode(QLineEdit::Password);
    mName = fixedField(tr("My Awesome 3D Model"), "ModelName", frame);
    mDescription = fixedField(tr("My 3D model generated with Ovt Corvane"), "ModelDescription", frame);
    mTags = fixedField(tr("Ovt-Corvane"), "ModelTags", frame);
    form->addRow(tr("Please enter your API key  : "), mKey);
    form->addRow(tr("Please enter the model name: "), mName);
    form->addRow(tr("Please enter a description :"), mDescription);
    form->addRow(tr("Please enter the model tags:"), mTags);
    auto* kept = new QLabel(tr("The API key is kept until the program closes; it is never saved to disk."), frame);
    kept->setObjectName("KeyNotice");
    kept->setWordWrap(true);
    form->addRow(kept);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, frame);
    form->addRow(buttons);
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(frame);
    // Ties the dialog to its layout's size hint, so the user can't resize it.
    outer->setSizeConstraint(QLayout::SetFixedSize);
    connect(buttons, &QDialogButtonBox::accepted, this, &ExportSketchfabDialog::onAcceptButton);
    connect(buttons, &QDialogButtonBox::rejected, this, &ExportSketchfabDialog::onRejectButton);
}

QString ExportSketchfabDialog::modelName() const { return mName->text(); }

QString ExportSketchfabDialog::modelDescription() const { return mDescription->text(); }

QString ExportSketchfabDialog::modelTags() const { return mTags->text(); }

void ExportSketchfabDialog::onAcceptButton()
{
    // Only the length is checked, and spaces count. Returning without accept() keeps the dialog
    // open with everything typed so far.
    if (mKey->text().size() != kKeyLength) {
        mServices.context().prompts().showBox(
            UserPrompts::Box::Information,
            tr("It looks like your API key is not complete. API keys are 32 characters long. "));
        return;
    }
    // Reached only with a key of full length; cancelling leaves the stored one as it was.
    if (VeskCore::Settings* settings = mServices.context().settings())
        settings->setValue("Sketchfab", "APIkey", mKey->text().toStdString());
    accept();
}
