#pragma once
// The rendering options' "Point Clouds" group: sparse and dense point
// sizes (stored only while a handle is dragged), the dense clouds' point
// budget in millions and incremental rendering. The controls reload from
// the store each time the box is shown; the last two first show the
// restart notice unless the user asked not to see it again.
#include <QGroupBox>

class QCheckBox;
class QSlider;
class QSpinBox;
class SettingsQt;
class ApplicationContext;

class PointCloudOptionsGroupBox : public QGroupBox {
    Q_OBJECT
public:
    PointCloudOptionsGroupBox(SettingsQt& store, const ApplicationContext& context, QWidget* parent = nullptr);

    QSlider* sparsePointSizeSlider() const { return mSparseSize; }
    QSlider* densePointSizeSlider() const { return mDenseSize; }
    QSpinBox* denseMaxPointsSpinBox() const { return mMaxPoints; }
    QCheckBox* incrementalRenderingCheckBox() const { return mIncremental; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void loadValues();
    void showRestartNotice();

    SettingsQt& mStore;
    const ApplicationContext& mContext;
    QSlider* mSparseSize;
    QSlider* mDenseSize;
    QSpinBox* mMaxPoints;
    QCheckBox* mIncremental;
};
