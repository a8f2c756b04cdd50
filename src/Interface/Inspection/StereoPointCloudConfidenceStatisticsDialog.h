#pragma once
// How one dense cloud's confidences are distributed (255 bins from just
// below the smallest positive value to the largest), a range chosen with two
// sliders that colours the cloud by confidence in the 3-D view, and the
// removal of the points below the chosen minimum as one undo step.
#include <functional>
#include <vector>

#include <qwt_samples.h>

#include "Interface/Common/ConfidenceDialog.h"
#include "Interface/Common/InterfaceServices.h"

class ConfidenceHistogram;
class QComboBox;
class QLabel;
class QPushButton;
class QSlider;
class QwtPlot;
class SelectionToolSnapshot;

class StereoPointCloudConfidenceStatisticsDialog : public ConfidenceDialog {
    Q_OBJECT
public:
    StereoPointCloudConfidenceStatisticsDialog(const InterfaceServices& services,
                                               std::function<RenderDocument*()> renderDocument,
                                               QWidget* parent = nullptr);
    ~StereoPointCloudConfidenceStatisticsDialog() override;

    // Makes the cloud (null: the first one shown) the current one; false
    // when there is no dense cloud with confidences.
    bool setPointCloud(WorkspaceStereoPointCloud* element);

    QComboBox* cloudCombo() const { return mClouds; }
    QSlider* minimumSlider() const { return mMinimum; }
    QSlider* maximumSlider() const { return mMaximum; }
    QLabel* informationLabel() const { return mInformation; }
    QPushButton* removeButton() const { return mRemove; }
    const std::vector<QwtIntervalSample>& samples() const { return mSamples; }
    ConfidenceHistogram* histogram() const { return mHistogram; }

signals:
    void closeSignal();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

public:
    void reject() override;

private slots:
    void minimumSelectionChanged(int action);
    void maximumSelectionChanged(int action);
    void updateRendering();

private:
    QVector<WorkspaceStereoPointCloudPtr> clouds() const;
    // The bins of the confidences of the current cloud (none: empty bins).
    void updateHistogram(const std::vector<float>& values);
    void updateSelectionText();
    void applySelection(int action);
    void removeLowConfidencePoints();
    double lower(int bin) const;
    double upper(int bin) const;

    InterfaceServices mServices;
    // What the window found when it was shown; given back when it closes.
    SelectionToolSnapshot* mBefore = nullptr;
    static constexpr int kBins = 255;
    std::vector<QwtIntervalSample> mSamples;
    QComboBox* mClouds;
    QwtPlot* mPlot;
    ConfidenceHistogram* mHistogram;
    QSlider* mMinimum;
    QSlider* mMaximum;
    QLabel* mInformation;
    QPushButton* mRemove;
};
