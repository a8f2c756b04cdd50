/*
 * Builds the warning box and ties its check box to a bool setting. The setting is written at the
 * moment the box is toggled, so the choice holds however the dialog is closed, and clearing the
 * box again writes false.
 */
#include "Interface/Shell/IgnorableWarningDialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "InterfaceSettings/SettingsQt.h"

IgnorableWarningDialog::IgnorableWarningDialog(const QString& message, SettingsQt& settings,
                                               const std::string& category, const std::string& key,
                                               QWidget* parent)
    : QDialog(parent)
{
    setObjectName("IgnorableWarningDialog");
    setWindowTitle(tr("Warning"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    mLabel = new QLabel(message, this);
    // Without wrapping and with the fixed size set below, the dialog grows to the message's
    // longest line, so long messages need their own line breaks.
    mLabel->setWordWrap(false);
    mLabel->setOpenExternalLinks(true);
    // The message is read as HTML: a line break has to be a br element, and a literal less-than
    // sign has to be escaped.
    mLabel->setTextFormat(Qt::RichText);
    layout->addWidget(mLabel);
    auto* row = new QHBoxLayout;
    row->addStretch();
    mIgnore = new QCheckBox(tr("Don't show this message again"), this);
    row->addWidget(mIgnore);
    layout->addLayout(row);
    auto* button = new QPushButton(tr("Got it!"), this);
    button->setObjectName("gotIt");
    layout->addWidget(button);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    connect(button, &QPushButton::clicked, this, &QDialog::accept);
    // The category and key are copied, but the settings are held by reference and must outlive the
    // dialog.
    connect(mIgnore, &QCheckBox::toggled, this,
            [&settings, category, key](bool on) { settings.setBool(category, key, on); });
}

IgnorableWarningDialog::~IgnorableWarningDialog() = default;

QString IgnorableWarningDialog::message() const { return mLabel->text(); }
