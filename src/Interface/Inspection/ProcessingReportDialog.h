#pragma once
// The window that saves the processing report: the orthophotos and DEMs to
// append, the mesh area and volume options, and "Save", which asks for the
// PDF's path and builds the report with the application's input blocked.
// It stays open, without blocking, while the user sets up the 3-D view for
// the title picture.
#include <functional>

#include <QDialog>
#include <QStringList>

#include "InterfaceCore/Report/ProcessingReport.h"
#include "Interface/Common/InterfaceServices.h"

class QCheckBox;
class QDialogButtonBox;
class QListWidget;
class QPushButton;
class RenderDocument;

class ProcessingReportDialog : public QDialog {
    Q_OBJECT
public:
    // renderDocument gives the 3-D view's document, may give null (the
    // report then has no pictures of the view).
    ProcessingReportDialog(const InterfaceServices& services, std::function<RenderDocument*()> renderDocument,
                           QWidget* parent = nullptr);
    ~ProcessingReportDialog() override;

    // What the Export menu's entry does: nothing when the photos are
    // missing (the shell warns), else a new dialog parented to the window,
    // shown without blocking.
    static ProcessingReportDialog* open(const InterfaceServices& services,
                                        std::function<RenderDocument*()> renderDocument);

    // Builds the report into the file; true when it was written.
    bool writePdfReport(const QString& outputPath);
    const ProcessingReportSummary& lastSummary() const { return mSummary; }
    bool isBuilding() const { return mBuilding; }

    const QStringList& demFiles() const { return mDemFiles; }
    const QStringList& orthophotoFiles() const { return mOrthophotoFiles; }
    QListWidget* demList() const { return mDemList; }
    QListWidget* orthophotoList() const { return mOrthophotoList; }
    QCheckBox* computeMeshesAreaBox() const { return mComputeMeshesArea; }
    QCheckBox* computeMeshesVolumeBox() const { return mComputeMeshesVolume; }
    QDialogButtonBox* buttons() const { return mButtons; }

public slots:
    void addDEMImage(QString filePath);
    void addOrthophoto(QString filePath);

private slots:
    void onAcceptButton();
    void onRejectButton();
    void onAddDemButtonClicked();
    void onRemoveDemButtonClicked();
    void onClearDemListWidgetButtonClicked();
    void onAddOrthoButtonClicked();
    void onRemoveOrthoButtonClicked();
    void onClearOrthoListWidgetButtonClicked();

private:
    void refreshDemList();
    void refreshOrthophotoList();

    InterfaceServices mServices;
    std::function<RenderDocument*()> mRenderDocument;
    QStringList mDemFiles;
    QStringList mOrthophotoFiles;
    QDialogButtonBox* mButtons;
    QListWidget* mDemList;
    QPushButton* mAddDem;
    QPushButton* mRemoveDem;
    QPushButton* mClearDem;
    QListWidget* mOrthophotoList;
    QPushButton* mAddOrthophoto;
    QPushButton* mRemoveOrthophoto;
    QPushButton* mClearOrthophoto;
    QCheckBox* mComputeMeshesArea;
    QCheckBox* mComputeMeshesVolume;
    ProcessingReportSummary mSummary;
    bool mBuilding = false;
};
