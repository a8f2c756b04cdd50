#pragma once
// Finds the printed coded targets in the project's oriented photos: the
// camera strip lists them; "Detect in Current Photo" searches the current
// one, "Detect in All Photos" every camera left in the strip (both disabled
// while the strip's selection mode is on). The search runs on the worker
// pool with the progress display and its abort; the finds are drawn on the
// photos and summed up below. "Add Control Points" adds one control point
// per marker seen in two or more of the strip's photos, named as printed
// ("Marker 7"), as one undo step, and closes the dialog.
#include <atomic>
#include <map>
#include <memory>

#include <QDialog>

#include "InterfaceCore/CodedTargets/CodedTargetFinds.h"
#include "InterfaceCore/CodedTargets/CodedTargetSearchSummary.h"
#include "Interface/Common/InterfaceServices.h"

class CamerasViewerWidget;
class CodedTargetSearch;
class QLabel;
class QPushButton;

class DetectMarkersDialog : public QDialog {
    Q_OBJECT
public:
    explicit DetectMarkersDialog(const InterfaceServices& services, QWidget* parent = nullptr,
                                 Qt::WindowFlags flags = Qt::WindowFlags());
    // The menu's entry: the dialog run to its end, a window of its own.
    static void open(const InterfaceServices& services);
    ~DetectMarkersDialog() override;

    CamerasViewerWidget* camerasViewer() const { return mViewer; }
    QPushButton* detectCurrentButton() const { return mDetectCurrent; }
    QPushButton* detectAllButton() const { return mDetectAll; }
    QPushButton* addButton() const { return mAdd; }
    QLabel* summaryLabel() const { return mSummaryLabel; }
    // The last search's summary (InvalidInput before the first).
    const CodedTargetSearchSummary& lastSummary() const { return mSummary; }
    // The control points "Add Control Points" would add now.
    int pendingControlPoints() const;

public slots:
    void detectInCurrentCamera();
    void detectInAllCameras();
    // Adds the control points (one undo step) and closes.
    void accept() override;
    // During a search: stops it instead of closing.
    void reject() override;

private:
    void detect(const QVector<WorkspaceCameraPtr>& cameras);
    bool ensureSearch();
    void drawFinds(const CodedTargetFinds& finds);
    // The finds of the cameras left in the strip.
    std::vector<CodedTargetFinds> keptFinds() const;
    void refreshSummary();
    void selectionModeChanged(bool enabled);

    InterfaceServices mServices;
    CamerasViewerWidget* mViewer;
    QPushButton* mDetectCurrent;
    QPushButton* mDetectAll;
    QPushButton* mAdd;
    QLabel* mSummaryLabel;
    std::unique_ptr<CodedTargetSearch> mSearch;
    std::map<const WorkspaceCamera*, CodedTargetFinds> mFinds;
    CodedTargetSearchSummary mSummary;
    bool mSearching = false;
    std::shared_ptr<std::atomic<bool>> mAbort = std::make_shared<std::atomic<bool>>(false);
};
