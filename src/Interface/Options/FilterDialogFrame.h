#pragma once
// What the filter dialogs share whatever they filter: the list of elements
// above the subclass's controls, the Apply and Cancel buttons, the abort and
// pause requests of the progress display and the last run's summary. The
// element kind's part (listing, showing, copying, the command) is
// FilterElementDialog's. GUI thread only.
#include <atomic>

#include <QDialog>
#include <QString>
#include <QStringList>

#include "Interface/Common/InterfaceServices.h"
#include "VeskCore/RunSummary.h"

class QComboBox;
class QDialogButtonBox;
class QFrame;
class QHBoxLayout;
class QPushButton;
class QVBoxLayout;
class RenderDocument;
class SelectionToolSnapshot;

class FilterDialogFrame : public QDialog {
    Q_OBJECT
public:
    // The words and ways of one element kind's dialogs.
    struct Setup {
        QString objectName;
        QString title;
        QString listLabel;
        QString progressTitle;
        // The summary's message of a run that pushed its step.
        const char* doneText;
        // Every run closes the dialog; else it stays open unless the run
        // pushed its step.
        bool closesAfterEveryRun;
        // The 3-D view holds its picture during a run.
        bool pausesRendering;
        // On show the last element in view is chosen, else the first.
        bool choosesLastShown;
    };

    // names: the elements' list, in the kind's order.
    FilterDialogFrame(const InterfaceServices& services, const Setup& setup, const QStringList& names,
                      QWidget* parent);
    ~FilterDialogFrame() override;

    QComboBox* elementList() const { return mElementList; }
    QDialogButtonBox* buttonBox() const { return mButtonBox; }
    QPushButton* applyButton() const;
    bool isRunning() const { return mRunning; }
    // The last run: Success with a step pushed, Failed when the filter
    // changed nothing or threw (message), NotRun before one.
    const VeskCore::RunSummary& lastSummary() const { return mSummary; }

public slots:
    // Cancel, Escape or closing: gives back the visibility (and selection)
    // the dialog found.
    void reject() override;

protected:
    // Shows the element at the list's index alone in the 3-D view.
    virtual void showElement(int index) = 0;
    // Filters the chosen element and pushes the step.
    virtual void run() = 0;

    const InterfaceServices& services() const { return mServices; }
    WorkspaceDocument& document() const { return mServices.workspaceDocument(); }
    // Null without a 3-D view.
    RenderDocument* renderDocument() const { return mRender; }
    const Setup& setup() const { return mSetup; }
    // The 3-D view draws (on) or holds its picture; nothing without one.
    void setRendering(bool on);
    void enableControls();

    QFrame* mContentFrame;
    QDialogButtonBox* mButtonBox;
    QVBoxLayout* mContentLayout;
    // The list and its label, for the subclass to lay out.
    QHBoxLayout* mElementRow;
    std::atomic<bool> mAbortRequested{false};
    std::atomic<bool> mPauseRequested{false};
    VeskCore::RunSummary mSummary;
    bool mRunning = false;

protected slots:
    void terminate();
    void pause();
    void resume();
    void onAcceptButton();
    void onElementIndexChanged(int index);

private:
    InterfaceServices mServices;
    Setup mSetup;
    SelectionToolSnapshot* mBefore;
    RenderDocument* mRender;
    QComboBox* mElementList;
};
