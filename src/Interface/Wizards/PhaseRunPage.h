#pragma once
// What the run pages of the dense, mesh and textured-mesh wizards share: the
// "Run" button over the "Session summary", and one engine driver at a time.
// The page never reports itself complete: only the end of the run moves the
// wizard on. Run is disabled from the press until the driver has finished,
// so a second press or key stroke cannot start a second driver; the 3-D
// view's rendering is stopped for as long.
#include <functional>
#include <memory>

#include "Interface/Common/InterfaceServices.h"
#include "Interface/Common/StyledWizardPage.h"
#include "VeskCore/RunSummary.h"

class EngineDriverQt;
class QPushButton;
class QTextEdit;
class QVBoxLayout;
class QWizard;
class SettingsQt;
class WorkspaceObject;

class PhaseRunPage : public StyledWizardPage {
    Q_OBJECT
public:
    PhaseRunPage(QWizard* wizard, const InterfaceServices& services);
    ~PhaseRunPage() override;

    bool isComplete() const override { return false; }

    QPushButton* runButton() const { return mRunButton; }
    QTextEdit* summary() const { return mSummary; }
    // The prepared or running driver; null while none is held.
    EngineDriverQt* driver() const { return mDriver.get(); }
    bool isRunning() const { return mRunning; }
    // How the last run ended (NotRun before one).
    const VeskCore::RunSummary& lastSummary() const { return mLastSummary; }
    // The run page of the wizard, for its last pages; null when it has none.
    static const PhaseRunPage* of(const QWizard* wizard);

protected:
    const InterfaceServices& services() const { return mServices; }
    // The application's settings store; null without one.
    SettingsQt* applicationSettings() const;
    QVBoxLayout* pageLayout() const { return mLayout; }
    // The summary's text, in a fixed-width font.
    void setSummaryText(const QString& text);

    // Holds the driver (deleting the one held before); its finished() calls
    // the slot given to startDriver.
    void setDriver(std::unique_ptr<EngineDriverQt> driver);
    void clearDriver();
    // Stops the 3-D view's rendering, disables Run and starts the held
    // driver; its finished() calls onFinished on this page's thread.
    void startDriver(std::function<void()> onFinished);
    // After a successful run, with the events of the new element handled:
    // the 3-D view shows only that element.
    void showOnly(const WorkspaceObject& element) const;
    // The end of every run: the driver deleted, the wizard on its next page,
    // rendering restarted, the project autosaved on a separate thread.
    void endRun();

private:
    InterfaceServices mServices;
    QVBoxLayout* mLayout;
    QPushButton* mRunButton;
    QTextEdit* mSummary;
    std::unique_ptr<EngineDriverQt> mDriver;
    VeskCore::RunSummary mLastSummary;
    bool mRunning = false;
};
