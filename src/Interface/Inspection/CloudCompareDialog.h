#pragma once
// Compares two dense clouds of the project, the reference and the model:
// both are coloured in the 3-D view by their distance to the other (blue
// near, red far), with a histogram of the distances and a one-line
// summary (median and variance). The clouds' own colours are saved when
// the window is built and written back when it is hidden, for every dense
// cloud; nothing goes on the undo stack. Any change of the project closes
// the window.
#include <atomic>
#include <functional>
#include <utility>
#include <vector>

#include <QDialog>

#include "Interface/Common/InterfaceServices.h"
#include "InterfaceCore/CloudComparison.h"
#include "VeskCore/RunSummary.h"
#include "Workspace/WorkspaceStereoPointCloud.h"

class QComboBox;
class QTextEdit;
class QwtPlot;
class RenderDocument;

class CloudCompareDialog : public QDialog {
    Q_OBJECT
public:
    // renderDocument: the 3-D view's document, may give null (nothing is
    // drawn then).
    CloudCompareDialog(const InterfaceServices& services, std::function<RenderDocument*()> renderDocument,
                       QWidget* parent = nullptr);
    ~CloudCompareDialog() override;
    // What the Tools menu's entry does: the comparison as an editing tool
    // window on the services' render document.
    static void open(const InterfaceServices& services, bool closeOnWorkspaceChange);

    // The last comparison's summary (NotRun before one).
    const VeskCore::RunSummary& lastSummary() const { return mSummary; }
    QComboBox* referenceCombo() const { return mReference; }
    QComboBox* modelCombo() const { return mModel; }
    QwtPlot* plot() const { return mPlot; }
    QTextEdit* summaryText() const { return mText; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private slots:
    void onLeftComboChanged(int index);
    void onRightComboChanged(int index);

private:
    using Colours = CloudComparison::Colours;

    QVector<WorkspaceStereoPointCloudPtr> denseClouds() const;
    void fillCombo(QComboBox* combo, const WorkspaceStereoPointCloudPtr& except);
    WorkspaceStereoPointCloudPtr current(QComboBox* combo) const;
    const Colours* savedColours(const WorkspaceStereoPointCloud* element) const;
    void compareClouds();
    void showResult(const WorkspaceStereoPointCloudPtr& reference, const WorkspaceStereoPointCloudPtr& model,
                    const CloudComparison& comparison);
    // Saved colours back into the clouds (render objects rebuilt when asked).
    void restoreColours(bool rebuild);
    void rebuild(const WorkspaceStereoPointCloudPtr& element) const;

    InterfaceServices mServices;
    std::function<RenderDocument*()> mRenderDocument;
    QComboBox* mReference;
    QComboBox* mModel;
    QwtPlot* mPlot;
    QTextEdit* mText;
    std::vector<std::pair<WorkspaceStereoPointCloudPtr, Colours>> mSaved;
    bool mRecoloured = false;
    bool mRunning = false;
    std::atomic<bool> mAbort{false};
    VeskCore::RunSummary mSummary;
};
