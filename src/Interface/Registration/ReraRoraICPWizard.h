#pragma once
// The two-object ICP wizard: registers one object of the project (or all
// structured objects together) onto another with the iterative closest
// point method and moves it, and the objects chosen to follow it, by the
// transformation found, as one undo step. Pages in id order: introduction,
// pairings, parameters, run, results. The computations run on the thread
// pool while the pages wait with the progress display's task open.
#include <memory>

#include <QWizard>

#include "Interface/Registration/ReraRoraICPWizardSharedData.h"

class InterfaceServices;
class WorkspaceDocument;

class ReraRoraICPWizard : public QWizard {
    Q_OBJECT
public:
    enum PageId { IntroPageId = 0, PairingsPageId = 1, ParamsPageId = 2, RunPageId = 3, ResultPageId = 4 };

    // Works on the document (and its context's progress display); modal
    // over parent.
    explicit ReraRoraICPWizard(WorkspaceDocument& document, QWidget* parent = nullptr);
    // The Tools menu's entry: the wizard on the services' project, run to
    // its end.
    static void open(const InterfaceServices& services);
    ~ReraRoraICPWizard() override;

    const std::shared_ptr<ReraRoraICPWizardSharedData>& sharedData() const { return mData; }
    WorkspaceDocument& document() const { return mDocument; }

private:
    WorkspaceDocument& mDocument;
    std::shared_ptr<ReraRoraICPWizardSharedData> mData;
};
