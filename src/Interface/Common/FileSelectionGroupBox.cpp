/*
 * Shows the picked file's path and runs the browse dialog. A press of the button goes to
 * seletcNewFile, which reads the start folder from the settings, asks the prompts for a path,
 * publishes it and stores its folder for the next time.
 */
#include "Interface/Common/FileSelectionGroupBox.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

#include "VeskCore/Settings/Settings.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UserPrompts.h"

FileSelectionGroupBox::FileSelectionGroupBox(const ApplicationContext& context, QWidget* parent)
    : QGroupBox(parent), mContext(context)
{
    auto* layout = new QHBoxLayout(this);
    mPathEdit = new QLineEdit(this);
    mPathEdit->setObjectName("pathEdit");
    mPathEdit->setReadOnly(true);
    mBrowseButton = new QPushButton("...", this);
    mBrowseButton->setObjectName("browseButton");
    layout->addWidget(mPathEdit);
    layout->addWidget(mBrowseButton);
    connect(mBrowseButton, &QPushButton::pressed, this, &FileSelectionGroupBox::seletcNewFile);
}

QString FileSelectionGroupBox::fileName() const { return mPathEdit->text(); }

void FileSelectionGroupBox::seletcNewFile()
{
    // May be null; the dialog then gets an empty start folder and nothing is stored.
    VeskCore::Settings* settings = mContext.settings();
    QString start;
    if (settings && settings->contains("Directories", "Imports"))
        start = QString::fromStdString(settings->getString("Directories", "Imports"));
    const QString path = mContext.prompts().chooseFile(tr("Select File"), start, mFilter);
    if (path.isEmpty())
        return;
    // Set before the signals, so a slot that calls fileName() already reads the new path.
    mPathEdit->setText(path);
    emit fileChanged();
    emit fileSelected(path);
    // The folder is kept only when the file exists: /data/in/a.xml stores /data/in.
    const QFileInfo info(path);
    if (settings && info.exists())
        settings->setValue("Directories", "Imports", info.absolutePath().toStdString());
}
