/*
 * Holds two separate things: a dialog with an added check box, and a static function that runs a
 * plain QFileDialog without that box. The static function loads the side bar from the settings,
 * runs the dialog through DialogRunner, stores the side bar again and only then looks at the
 * answer. With no settings store it still works, but the folders are not remembered.
 */
#include "Interface/Common/FileDialog.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QStandardPaths>
#include <QUrl>

#include "Interface/Common/DialogRunner.h"
#include "InterfaceCore/StartFolder.h"
#include "InterfaceSettings/SettingsQt.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UserPrompts.h"

FileDialog::FileDialog(QWidget* parent) : QFileDialog(parent, QString(), QString(), QString())
{
    // Set before layout() is used below: the check box needs the widgets of Qt's own dialog to sit
    // among.
    setOption(QFileDialog::DontUseNativeDialog, true);
    mSaveImagesAsPathsBox = new QCheckBox(QCoreApplication::translate("QCoreApplication", "Save Images as Paths"), this);
    mSaveImagesAsPathsBox->setObjectName("SaveImagesAsPaths");
    // Below the file list, across the dialog.
    if (auto* grid = qobject_cast<QGridLayout*>(layout()))
        grid->addWidget(mSaveImagesAsPathsBox, grid->rowCount(), 0, 1, grid->columnCount());
    else if (layout())
        layout()->addWidget(mSaveImagesAsPathsBox);
}

bool FileDialog::saveImagesAsPaths() const { return mSaveImagesAsPathsBox->isChecked(); }

void FileDialog::setSaveImagesAsPaths(bool on) { mSaveImagesAsPathsBox->setChecked(on); }

QString FileDialog::getOpenFileName(const ApplicationContext& context, QWidget* parent, const QString& caption,
                                    const QString& folder, const QString& filter, QString* /*selectedFilter*/,
                                    QFileDialog::Options options)
{
    QFileDialog dialog(parent, caption, usableStartPath(folder), filter);
    dialog.setObjectName("OpenFileDialog");
    dialog.setOptions(options);
    // Comes after setOptions, which replaces the whole set and would otherwise drop this flag.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setFileMode(QFileDialog::ExistingFile);

    auto* settings = context.settingsStore();
    QList<QUrl> urls;
    // Entries are local paths or "file:" URLs, as the storing loop below writes them:
    // "/data/scans" is turned into a URL, while "file:" is taken as it stands.
    if (settings && settings->contains("Application", "FileDialogUrls"))
        for (const QString& path : settings->getStringList("Application", "FileDialogUrls"))
            if (!path.isEmpty())
                urls << (path.startsWith("file:") ? QUrl(path) : QUrl::fromLocalFile(path));
    if (urls.isEmpty())
        urls = dialog.sidebarUrls();
    // Added on every run, so the user finds these two folders again even after removing them from
    // the side bar; a place that does not exist is left out.
    for (QStandardPaths::StandardLocation place : {QStandardPaths::DesktopLocation, QStandardPaths::DocumentsLocation}) {
        const QString found = QStandardPaths::locate(place, QString(), QStandardPaths::LocateDirectory);
        if (!found.isEmpty())
            urls << QUrl::fromLocalFile(found);
    }
    dialog.setSidebarUrls(urls);

    const bool accepted = DialogRunner::run(context, dialog);

    // The user may have added or removed folders. An entry without a local
    // path (Qt's "Computer", "file:") is kept as its URL.
    QStringList stored;
    for (const QUrl& url : dialog.sidebarUrls())
        stored << (url.toLocalFile().isEmpty() ? url.toString() : url.toLocalFile());
    // Stored before the answer is checked, so a cancelled dialog keeps its side-bar changes too.
    if (settings)
        settings->setStringList("Application", "FileDialogUrls", stored);
    if (!accepted)
        return QString();
    const QStringList files = dialog.selectedFiles();
    return files.isEmpty() ? QString() : files.front();
}
