#pragma once
// Chooses the photographs that start a new project: those whose quality
// index reaches a percentage of the best score, set on a slider; at least
// three must pass.
#include <QDialog>

#include "InterfaceCore/QualityIndexThreshold.h"

class QDialogButtonBox;
class QLabel;
class QSlider;

class QualityIndexThresholdDialog : public QDialog {
    Q_OBJECT
public:
    explicit QualityIndexThresholdDialog(QWidget* parent = nullptr);

    // An empty path is ignored.
    void addImage(const QString& path, double score);
    // The passing paths, in the order they were added.
    QStringList selectedImagePaths() const { return mThreshold.selectedPaths(); }

    QSlider* slider() const { return mSlider; }
    QLabel* countLabel() const { return mCountLabel; }
    QDialogButtonBox* buttonBox() const { return mButtonBox; }

private slots:
    void onQualityIndexThresholdSliderValueChanged(int value);

private:
    QualityIndexThreshold mThreshold;
    QSlider* mSlider;
    QLabel* mCountLabel;
    QDialogButtonBox* mButtonBox;
};
