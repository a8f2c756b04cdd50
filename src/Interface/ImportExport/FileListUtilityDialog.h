#pragma once
// The skeleton of the file utilities: a list of input files (file chooser,
// drops, removal of the selected rows, no two rows alike) and on OK a
// destination folder, then the job on the thread pool behind the progress
// display with pause and abort. Failures are reported in one box at the
// end; after an abort the dialog stays open with its list.
#include <vector>

#include <QDialog>
#include <QStringList>

#include "Interface/Common/InterfaceServices.h"
#include "InterfaceCore/ImageUtilities/FileUtilityJob.h"

class QAction;
class QDialogButtonBox;
class QDropEvent;
class QListWidget;
class QMenu;
class QPushButton;

class FileListUtilityDialog : public QDialog {
    Q_OBJECT
public:
    struct Texts {
        QString title;
        QString objectName;
        QString label;
        QString add;
        QString remove;
        QString chooserTitle;
        QString chooserFilter;
        QString progressTitle;
    };

    FileListUtilityDialog(const InterfaceServices& services, const Texts& texts, QWidget* parent,
                          Qt::WindowFlags flags);
    ~FileListUtilityDialog() override;

    // Appends the paths (backslashes made slashes) that no row matches,
    // ignoring case.
    void addFiles(const QStringList& paths);
    QStringList files() const;

    QListWidget* fileList() const { return mList; }
    QPushButton* addButton() const { return mAdd; }
    QPushButton* removeButton() const { return mRemove; }
    QDialogButtonBox* buttonBox() const { return mButtons; }
    // What the last run did.
    const UtilityJobSummary& lastSummary() const { return mSummary; }

public slots:
    void accept() override;
    void browseAndAddFiles();
    void addDroppedFiles(QDropEvent* event);
    void removeSelectedFiles();

protected:
    // Whether a dropped file belongs in the list.
    virtual bool acceptsDropped(const QString& path) const = 0;
    // The job, on a worker thread.
    virtual UtilityJobSummary runJob(const std::vector<std::string>& files, const std::string& folder,
                                     VeskCore::ProgressBar* progress, const FileUtilityFlags& flags) = 0;

    const InterfaceServices& services() const { return mServices; }

private:
    void updateButtons();

    InterfaceServices mServices;
    Texts mTexts;
    QListWidget* mList;
    QPushButton* mAdd;
    QPushButton* mRemove;
    QMenu* mContextMenu;
    QAction* mAddAction;
    QAction* mRemoveAction;
    QDialogButtonBox* mButtons;
    FileUtilityFlags mFlags;
    UtilityJobSummary mSummary;
};
