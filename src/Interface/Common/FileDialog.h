#pragma once
// The application's file dialog: Qt's own (non-native) QFileDialog with the
// check box "Save Images as Paths" below the file list (the project save
// dialog sets it from Application/SaveImagesAsPaths and reads it back), and
// the open-file dialog whose side-bar folders are kept between runs in
// Application/FileDialogUrls.
#include <QFileDialog>

class ApplicationContext;
class QCheckBox;

class FileDialog : public QFileDialog {
    Q_OBJECT
public:
    explicit FileDialog(QWidget* parent = nullptr);

    bool saveImagesAsPaths() const;
    void setSaveImagesAsPaths(bool on);
    QCheckBox* saveImagesAsPathsBox() const { return mSaveImagesAsPathsBox; }

    // One existing file chosen in Qt's dialog run through the context's
    // prompts, empty when cancelled. The side bar starts from the stored
    // folders (else Qt's defaults) plus the desktop and documents folders
    // and is stored again after every run, cancelled or not. selectedFilter
    // is not used.
    static QString getOpenFileName(const ApplicationContext& context, QWidget* parent, const QString& caption,
                                   const QString& folder, const QString& filter, QString* selectedFilter = nullptr,
                                   QFileDialog::Options options = QFileDialog::Options());

private:
    QCheckBox* mSaveImagesAsPathsBox;
};
