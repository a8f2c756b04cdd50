#pragma once
// The image quality index utility: photographs added by the file dialog or
// by dropping are scored in the background and listed by score (best
// first, each as it is scored; the progress display's Abort stops the
// photos not started yet); a double click shows a photograph's score map in a preview
// window (the wheel steps through the rows, Space flips between the map
// and the photograph), and the best photographs, above a threshold, start
// a new project. Files that cannot be scored are named with the reason.
#include <atomic>
#include <functional>
#include <memory>

#include <QDialog>
#include <QStringList>

#include "Interface/Common/InterfaceServices.h"

class QLabel;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;
namespace Detail {
struct ProcessResult;
}

class QualityIndexDialog : public QDialog {
    Q_OBJECT
public:
    // Item data of both cells of a row.
    enum Role { PathRole = Qt::UserRole + 1, PictureRole, ScoreMapRole, KeyRole };

    // newProject starts the new-project wizard on the photographs; unset,
    // the button does nothing.
    QualityIndexDialog(const InterfaceServices& services, std::function<void(const QStringList&)> newProject,
                       QWidget* parent = nullptr);
    ~QualityIndexDialog() override;

    // Scores the paths not listed yet in the background; a row per
    // readable picture.
    void addImages(const QStringList& paths);
    void addRow(const QString& path, const QImage& picture, float score);
    bool isImageListed(const QString& path) const;
    void showScoreMap(QTableWidgetItem* item);

    // True while photographs are being scored.
    bool isScoring() const { return mScoring > 0; }
    QTableWidget* table() const { return mTable; }
    QDialog* previewDialog() const { return mPreview; }
    QLabel* previewLabel() const { return mPreviewLabel; }
    // The files of the last addition that could not be scored, with why.
    QLabel* failuresLabel() const { return mFailures; }
    QPushButton* addImagesButton() const { return mAddImages; }
    QPushButton* removeSelectedButton() const { return mRemoveSelected; }
    QPushButton* startNewProjectButton() const { return mStartNewProject; }

public slots:
    void onStartNewProjectButtonClicked();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void chooseImages();
    void removeSelected();
    // A row for a scored photo, or its file named under the table.
    void showScored(const Detail::ProcessResult& result);
    QTableWidgetItem* itemOfKey(qulonglong key) const;
    void showRow(int row);

    InterfaceServices mServices;
    std::function<void(const QStringList&)> mNewProject;
    QTableWidget* mTable;
    QPushButton* mAddImages;
    QPushButton* mRemoveSelected;
    QPushButton* mStartNewProject;
    QLabel* mFailures;
    QDialog* mPreview;
    QLabel* mPreviewLabel;
    bool mShowPhotograph = false;
    int mScoring = 0;
    qulonglong mNextKey = 1;
    QStringList mFailed;
    // Set when the window goes: the scoring still running stops.
    std::shared_ptr<std::atomic<bool>> mClosed = std::make_shared<std::atomic<bool>>(false);
};
