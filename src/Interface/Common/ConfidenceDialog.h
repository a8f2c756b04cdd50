#pragma once
// The base of the windows that show a dense cloud coloured by confidence:
// the cloud's render object takes the confidence colouring when the window
// opens and gives it up when the window closes or is rejected; in between,
// setConfidenceColouring switches it. Each switch shows only the dense
// clouds afterwards.
#include <QDialog>

#include <functional>

#include "Workspace/WorkspaceStereoPointCloud.h"

class RenderDocument;

class ConfidenceDialog : public QDialog {
    Q_OBJECT
public:
    // renderDocument may give null (no 3-D view): then nothing is coloured.
    ConfidenceDialog(std::function<RenderDocument*()> renderDocument, QWidget* parent = nullptr,
                     Qt::WindowFlags flags = Qt::WindowFlags());
    ~ConfidenceDialog() override;

    WorkspaceStereoPointCloudPtr stereoPointCloud() const { return mCloud; }
    // The cloud whose render object is coloured; a shown window moves the
    // colouring from the previous cloud to this one.
    void setStereoPointCloud(const WorkspaceStereoPointCloudPtr& cloud);
    void setConfidenceColouring(bool enabled);
    bool isConfidenceColouring() const { return mColouring; }

    void done(int result) override;

protected:
    // The 3-D view's document, null without one.
    RenderDocument* renderDocument() const { return mRenderDocument ? mRenderDocument() : nullptr; }
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void applyColouring(const WorkspaceStereoPointCloudPtr& cloud, bool enabled);

    std::function<RenderDocument*()> mRenderDocument;
    WorkspaceStereoPointCloudPtr mCloud;
    bool mColouring = false;
};
