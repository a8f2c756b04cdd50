#pragma once
// The frame of the filter dialogs over one element kind: the choice of the
// element (shown alone in the 3-D view), the run of the subclass's filter on
// a private deep copy on a worker thread, and one undoable step, named by
// the window title, that swaps the filtered copy in. A filter returning
// false changes nothing; a filter that throws is reported and changes
// nothing. GUI thread only, but applyFilter.
// Kind is a FilterElementKind; the setup says how the kind's dialogs behave.
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QPointer>
#include <QStringList>

#include "Interface/Common/JobRunner.h"
#include "Interface/Options/FilterDialogFrame.h"
#include "VeskCore/memory/Pointer0.h"
#include "Workspace/DocumentCommand.h"
#include "Workspace/WorkspaceDocument.h"

namespace VeskCore {
class ProgressBar;
}

template <class Kind>
class FilterElementDialog : public FilterDialogFrame {
public:
    using Data = typename Kind::Data;
    using ElementPtr = typename Kind::ElementPtr;

    // listAll: every element of the kind, else those the kind calls usable;
    // preselect: the list's index chosen first, none outside the list.
    FilterElementDialog(const InterfaceServices& services, const Setup& setup, bool listAll, int preselect,
                        QWidget* parent)
        : FilterDialogFrame(services, setup, namesOf(Kind::elements(services.workspaceDocument(), listAll)), parent),
          mListAll(listAll)
    {
        if (preselect >= 0 && preselect < elementList()->count()) {
            elementList()->setCurrentIndex(preselect);
            showElement(preselect);
        }
    }

    // The copy the last run filtered; null before one.
    VeskCore::Pointer0<Data> filteredData() const { return mFiltered; }

protected:
    // Changes data (the private copy) in place on the worker thread; true
    // when it is to replace the project's data. The parameters are those
    // takeParameters read.
    virtual bool applyFilter(VeskCore::Pointer0<Data> data, VeskCore::ProgressBar* progress) = 0;
    // Reads the controls into plain values on the GUI thread when Apply is
    // pressed, with the chosen element.
    virtual void takeParameters(const ElementPtr& /*element*/) {}

    // The element at the list's index, null outside the list.
    ElementPtr elementAt(int index) const
    {
        const auto elements = Kind::elements(document(), mListAll);
        return index >= 0 && index < elements.size() ? elements[index] : ElementPtr();
    }

    void showElement(int index) override
    {
        const ElementPtr element = elementAt(index);
        if (element && renderDocument())
            Kind::showOnly(*renderDocument(), element);
    }

    void showEvent(QShowEvent* event) override
    {
        if (renderDocument()) {
            const auto elements = Kind::elements(document(), mListAll);
            int chosen = -1;
            for (int i = 0; i < elements.size() && (chosen < 0 || setup().choosesLastShown); ++i)
                if (Kind::isShown(*renderDocument(), elements[i]))
                    chosen = i;
            if (chosen >= 0)
                elementList()->setCurrentIndex(chosen);
        }
        QDialog::showEvent(event);
    }

    void run() override
    {
        // One run at a time, and none on a missing entry.
        const ElementPtr element = elementAt(elementList()->currentIndex());
        if (mRunning || !element || !Kind::data(element))
            return;
        mRunning = true;
        mAbortRequested = false;
        mPauseRequested = false;
        mButtonBox->setEnabled(false);
        mContentFrame->setEnabled(false);
        takeParameters(element);
        pauseRendering(true);

        const VeskCore::Pointer0<Data> source = Kind::data(element);
        mSummary = VeskCore::RunSummary();
        mSummary.task = windowTitle().toStdString();
        const auto outcome =
            JobRunner(services(), setup().progressTitle).wait([this, source](VeskCore::JobControl& control) {
                // The previous run's copy goes before the new one is made.
                mFiltered = VeskCore::Pointer0<Data>();
                mFiltered = Kind::copy(source);
                return applyFilter(mFiltered, &control.progress());
            });
        mRunning = false;
        if (!setup().closesAfterEveryRun)
            enableControls();

        if (!outcome.succeeded()) {
            mFiltered = VeskCore::Pointer0<Data>();
            mSummary.end(VeskCore::RunSummary::Termination::Failed, outcome.error());
            services().showErrorMessageBox(
                tr("%1 failed: %2").arg(windowTitle(), QString::fromStdString(outcome.error())), this);
        } else if (*outcome.value) {
            mSummary.end(VeskCore::RunSummary::Termination::Success, setup().doneText);
            // A tool window closes when the document changes and may be gone
            // once the command is in: the view draws again first.
            pauseRendering(false);
            const QPointer<FilterDialogFrame> alive(this);
            const InterfaceServices kept = services();
            WorkspaceDocument& project = document();
            project.pushCommand(Kind::command(windowTitle(), element, mFiltered));
            project.setChanged(true);
            kept.autosave(true);
            if (!alive || !setup().closesAfterEveryRun)
                return;
        } else {
            mSummary.end(VeskCore::RunSummary::Termination::Failed, "nothing to change");
        }
        if (setup().closesAfterEveryRun) {
            enableControls();
            QDialog::accept();
        } else {
            pauseRendering(false);
        }
    }

private:
    static QStringList namesOf(const QVector<ElementPtr>& list)
    {
        QStringList names;
        for (const ElementPtr& element : list)
            names << QString::fromStdString(element->getName());
        return names;
    }

    void pauseRendering(bool pause)
    {
        if (setup().pausesRendering)
            setRendering(!pause);
    }

    bool mListAll;
    VeskCore::Pointer0<Data> mFiltered;
};
