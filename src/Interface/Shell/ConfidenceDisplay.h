#pragma once
// What the Tools menu's confidence entries need of the 3-D view and of the
// confidence statistics window: the colouring by confidence, the window
// (opened as the main window's tool window), a cloud's statistics in it, and
// which dense clouds are shown. The view and the window implement it when
// they exist; until then the menu has none and its confidence entries wait.
class MainWindow;
class QDialog;
class WorkspaceStereoPointCloud;

class ConfidenceDisplay {
public:
    virtual ~ConfidenceDisplay() = default;

    virtual void setConfidenceVisualization(bool enabled) = 0;
    // The statistics window as the window's tool window (not placed, not
    // modal, closed on the next change of the project); null when another
    // tool window is open. Its finished signal means it closed.
    virtual QDialog* openStatistics(MainWindow& window) = 0;
    // Fills the window with the cloud's statistics (null: the first cloud);
    // false when there is nothing to show.
    virtual bool setStereoPointCloud(QDialog* statistics, WorkspaceStereoPointCloud* cloud) = 0;
    // Whether the cloud is shown, and redrawing it with new confidences.
    virtual bool isShown(const WorkspaceStereoPointCloud& cloud) const = 0;
    virtual void refresh(const WorkspaceStereoPointCloud& cloud) = 0;
};
