#pragma once
// The new-project wizard's run page: a summary of what will run, and the
// Run button that starts the reconstruction chain (ReconstructionChain):
// orientation, then as chosen on the welcome page the dense cloud, the mesh
// and the textured mesh. The drivers read a snapshot of the
// application's settings that the page owns (taken on entry and again at
// Run). Each phase's result goes into the wizard; the 3-D view's rendering
// stops while a driver runs; a phase that fails ends the chain, and the
// wizard then moves on to the results page (or the error page when the
// orientation failed). Run stays disabled from the press until the chain
// ends, so that one chain runs at a time.
//
// On entry, photographs whose EXIF GPS positions all differ become camera
// position constraints in the UTM zone of the first one, unless the wizard
// already holds a constraint per camera. The project's coordinate system is
// chosen on the page: by default that UTM zone when the GPS positions are
// used, else local coordinates; another projected system comes from the
// list (ProjCSSelectionDialog) and the GPS positions are converted into
// it; local coordinates leave the GPS positions out.
#include <functional>
#include <list>
#include <memory>
#include <vector>

#include "DozuViD/Camera.h"
#include "DozuViD/CameraConstraint.h"
#include "DozuViD/Clusterization/PointConstraint.h"
#include "Interface/Common/StyledWizardPage.h"
#include "InterfaceCore/ReconstructionChain.h"
#include "VeskCore/memory/Pointer0.h"

class BAParametersWidget;
class QComboBox;
class WktParser;
class ProjectWizard;
class QPushButton;
class QTextBrowser;
class SettingsQt;
class WorkspaceDocument;

class ProjectWizardRunPage : public StyledWizardPage {
    Q_OBJECT
public:
    using CameraPtr = VeskCore::Pointer0<DozuViD::Camera>;

    explicit ProjectWizardRunPage(ProjectWizard* wizard);
    // Aborts a phase that still runs and waits for it.
    ~ProjectWizardRunPage() override;

    // The snapshot of the settings, the GPS constraints and the summary
    // (left alone while a chain runs).
    void initializePage() override;
    // Always false: the page leaves only when its chain ends.
    bool isComplete() const override { return false; }

    QPushButton* runButton() const { return mRunButton; }
    // The project's coordinate system: its entries hold the well-known text
    // (empty: local), the last one opens the list.
    QComboBox* systemBox() const { return mSystemBox; }
    QTextBrowser* summaryView() const { return mSummary; }
    // The store every driver of the chain reads.
    SettingsQt& runSettings() const { return *mRunSettings; }
    // Whether a phase of the chain runs.
    bool isRunning() const { return mRunning; }
    // What saves the project after a phase (on a worker thread when asked);
    // the application's autosave unless set.
    void setAutosave(std::function<void(bool onSeparateThread)> autosave) { mAutosave = std::move(autosave); }

    // The camera-position constraints of the photographs' GPS positions in
    // the UTM zone of the first one (altitudes kept): empty unless every
    // photograph has a valid position, not all of them the same, and the
    // zone is a supported projection.
    static std::vector<DozuViD::CameraConstraint> gpsCameraConstraints(const std::list<CameraPtr>& cameras);
    // The same in the given system (empty unless it is supported).
    static std::vector<DozuViD::CameraConstraint> gpsCameraConstraints(const std::list<CameraPtr>& cameras,
                                                                       const WktParser& system);
    // The UTM zone's well-known text the GPS constraints are put in by
    // default; empty when the photographs give no GPS constraints.
    static QString gpsCoordinateSystem(const std::list<CameraPtr>& cameras);

    // The control points the orientation gets: with at least three and the
    // constraints page's adjustment panel, each weighted by the panel's
    // confidence (in pixels); otherwise as given.
    static std::vector<DozuViD::PointConstraint>
    preparedPointConstraints(const std::vector<DozuViD::PointConstraint>& constraints,
                             const BAParametersWidget* adjustment);

protected slots:
    void onRunButtonClicked();
    void onSystemChosen(int index);

private:
    ProjectWizard* projectWizard() const;
    void refreshRunSettings();
    QString summaryText(ProjectWizard& wizard) const;
    // The system's entries: local, the GPS zone, the wizard's system, and
    // the list; the current one the wizard's.
    void fillSystemBox();
    // The wizard's system and, while the GPS positions are used, its camera
    // constraints in it.
    void applySystem(const QString& wkt);
    bool beforePhase(ReconstructionChain::Phase phase);
    // Hands the phase's results to the wizard; true when the chain goes on.
    bool afterPhase(const ReconstructionChain::PhaseRun& run);
    void endChain(bool succeeded);
    void autosave(bool onSeparateThread);
    void showNewResults();

    ProjectWizard* mOwner;
    // The open project (outlives the wizard).
    WorkspaceDocument* mDocument;
    QPushButton* mRunButton;
    QTextBrowser* mSummary;
    QComboBox* mSystemBox;
    // The GPS zone's text while the page puts the GPS positions into the
    // camera constraints; empty otherwise.
    QString mGpsSystem;
    std::unique_ptr<SettingsQt> mRunSettings;
    std::unique_ptr<ReconstructionChain> mChain;
    std::function<void(bool)> mAutosave;
    bool mRunning = false;
};
