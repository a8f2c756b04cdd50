#pragma once
// The Tools menu's confidence entries over the program's 3-D view and the
// confidence statistics window.
#include <functional>

#include "Interface/Shell/ConfidenceDisplay.h"

class RenderDocument;

class ViewConfidenceDisplay : public ConfidenceDisplay {
public:
    // The view's document; null while there is none (nothing is coloured).
    explicit ViewConfidenceDisplay(std::function<RenderDocument*()> renderDocument);

    void setConfidenceVisualization(bool enabled) override;
    QDialog* openStatistics(MainWindow& window) override;
    bool setStereoPointCloud(QDialog* statistics, WorkspaceStereoPointCloud* cloud) override;
    bool isShown(const WorkspaceStereoPointCloud& cloud) const override;
    void refresh(const WorkspaceStereoPointCloud& cloud) override;

private:
    std::function<RenderDocument*()> mRenderDocument;
};
