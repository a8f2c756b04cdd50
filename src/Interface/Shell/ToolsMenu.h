#pragma once
// The "Tools" menu of the main window and its tool bar: post-processing of
// the project (world transform and axes, photo and mask replacement,
// confidence), the dense-cloud and mesh filters, control points,
// registration, orthophotos, the console and the options.
//
// The entries come from one table (sub-menu, key, text, icon, slot, first
// state), enabled by what the project holds and re-evaluated on every
// change of the document. A slot runs its checks, then calls the target
// plugged in under the entry's key (setTarget): the feature opened with the
// services. Edits go through commands on the document; the confidence runs
// are Inspection/ConfidenceRun's jobs.
#include <functional>
#include <memory>

#include <Eigen/Core>
#include <QMap>
#include <QPointer>

#include "Commands/AlignWorldCommand.h"
#include "Interface/Shell/Menu.h"

class AlignWithAxisTool;
class AlignWithThreePointsTool;
class AlignWithTriangleTool;
class ConfidenceDisplay;
class MainWindow;
class PickingView;
class QDialog;
class QToolBar;
class RenderDocument;
class ToolControl;
class WorkspaceDocument;
class WorkspaceStereoPointCloud;

class ToolsMenu : public Menu {
    Q_OBJECT
public:
    explicit ToolsMenu(MainWindow* parent);
    ~ToolsMenu() override;

    // Its tool bar, "ToolsToolBar"; called once by the main window.
    QToolBar* createToolBar();

    // What an entry opens or starts once its checks pass, by the entry's key
    // ("ToolsMenu/<key>"); the argument is whether a tool window closes on
    // the next change of the project. Null: the entry does nothing.
    using Target = std::function<void(bool closeOnWorkspaceChange)>;
    void setTarget(const QString& key, Target target);
    // Makes the scripting console (parent: the main window); at most one
    // exists, shown again while open and made anew after it closed.
    using WindowFactory = std::function<QDialog*(QWidget* parent)>;
    void setConsoleFactory(WindowFactory factory) { mConsoleFactory = std::move(factory); }
    QDialog* console() const;
    // The 3-D view's confidence colouring and the statistics window; null
    // (the default) until they exist.
    void setConfidenceDisplay(std::unique_ptr<ConfidenceDisplay> display);

    QAction* action(const QString& key) const;
    QAction* confidenceAction() const { return mConfidence; }

    // Makes the three axis-definition tools (children of the menu) on the
    // 3-D view's render document, tool manager and picking, and plugs them
    // in as the targets of their entries; tools made before are replaced.
    // All three must outlive the menu's tools.
    void createAlignmentTools(RenderDocument& renderDocument, ToolControl& tools, const PickingView& view);
    AlignWithAxisTool* axisTool() const { return mAxisTool; }
    AlignWithTriangleTool* triangleTool() const { return mTriangleTool; }
    AlignWithThreePointsTool* threePointsTool() const { return mThreePointsTool; }

    // The finish handlers of the three axis-definition tools: one "Align
    // UCS" step on the document from the up axis of the settings, then the
    // tool's entry is enabled again. The tools' started and cancelled
    // signals go to axisToolStarted and axisToolCancelled with the entry's
    // key.
    void alignWithAxis(const QString& key, const Eigen::Vector3d& axis);
    void alignWithPlane(const Eigen::Vector3d& xAxis, const Eigen::Vector3d& yAxis);
    void axisToolStarted(const QString& key);
    void axisToolCancelled(const QString& key);

    // The enabled state of each entry the project's contents decide, by key
    // (the unit, markers, console and options entries are always enabled).
    static QMap<QString, bool> enabledStates(const WorkspaceDocument& document);
    // The same entries by key with why each is disabled (the first thing the
    // project lacks); empty for an enabled one.
    static QMap<QString, QString> disabledReasons(const WorkspaceDocument& document);

    // The counts the registration entries test.
    struct RegistrationCounts {
        int registrable = 0;   // everything from the photos as one, plus each imported cloud and mesh
        int structured = 0;    // dense clouds and meshes from the photos
        int structuredClouds = 0, structuredMeshes = 0;
        int texturedMeshes = 0; // never registered
        int unstructured = 0;  // imported dense clouds and meshes
        int denseClouds = 0;   // every dense cloud
    };
    static RegistrationCounts registrationCounts(const WorkspaceDocument& document);
    // The ICP wizards' refusal: what they register, how the objects count
    // and what the project holds.
    static QString icpRefusal(const RegistrationCounts& counts);

public slots:
    void showOptionsDialog();
    void showWorldTransformDialog();
    void defineUpVectorFrom2Points();
    void defineUpVectorFromTriangle();
    void definePlaneFrom3Points();
    void generateOrthoPhoto();
    void generateOrthoMosaic();
    void confidenceOnOffTriggered(WorkspaceStereoPointCloud* selectedWs = nullptr);
    void showAlignToControlPointsDialog();
    void showScaleWorldWithDistancesDialog();
    void showAlignmentInfoDialog();
    void showPrintMarkersDialog();
    void showDetectMarkersDialog();
    void showSectionsDialog();
    void showLevelCurvesDialog();
    void showSingleSectionDialog();
    void showManualLinesExtractionDialog() {}
    void showAutomaticLinesExtractionDialog() {}
    void changePhotosActionTriggered();
    void changeMasksActionTriggered();
    void fillHolesFastTriggered();
    void fillHolesWaterTightTriggered();
    void openDevConsole();
    void openBundleAdjustmentDialog();
    void pointCloudDecimationTriggered();
    void pointCloudDensificationTriggered();
    void bilateralTriggered();
    void laplacianTriggered();
    void photoconsistencyTriggered();
    void densificationTriggered();
    void decimationTriggered();
    void retopologyTriggered();
    void camerasStatsActionTriggered();
    void showGPSCoordinatesDialogActionTriggered();
    void showChangeReferenceSystemDialog();
    void ICPActionTriggered();
    void reraRoraICPActionTriggered();
    void cloudCompareActionTriggered();
    void matchObjectsCenterActionTriggered();
    void controlPointsRegistrationActionTriggered();
    void mobTriggered();
    void setUnitOfMeasurement();

private slots:
    void workspaceChanged(bool wsChangedFromLastSave);

private:
    QAction* add(QMenu* menu, const QString& key, const QString& text, const QString& icon, void (ToolsMenu::*slot)(),
                 bool enabled);
    QMenu* addSubMenu(const QString& key, const QString& title);
    // The entries from the table of the menu's file, and what each opens.
    void addEntries();
    void plugTargets();
    // Runs the target of the key; false when none is plugged in.
    bool run(const QString& key, bool closeOnWorkspaceChange = false);
    bool photosMissing() const;
    void startAxisTool(const QString& key);
    // One "Align UCS" step, computed in a job.
    void align(const AlignWorldCommand::Vectors& vectors);
    void setConfidenceUnchecked();
    void showConfidenceStatistics(QDialog* window, WorkspaceStereoPointCloud* cloud, bool all);

    MainWindow* mWindow;
    WorkspaceDocument& mDocument;
    QMap<QString, QAction*> mActions;
    QMap<QString, Target> mTargets;
    std::unique_ptr<ConfidenceDisplay> mConfidenceDisplay;
    WindowFactory mConsoleFactory;
    QPointer<QDialog> mConsole;
    QAction* mConfidence = nullptr;
    AlignWithTriangleTool* mTriangleTool = nullptr;
    AlignWithAxisTool* mAxisTool = nullptr;
    AlignWithThreePointsTool* mThreePointsTool = nullptr;
};
