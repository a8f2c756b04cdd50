#pragma once
// The constrained bundle adjustment's parameters: what it refines, whether
// the control points take part, their confidence, and (behind "Show
// Advanced Settings") the reprojection threshold, tie points per camera,
// iteration counts and the constraints' weight. Its values reach the
// orientation through the Miravel keys ConstrainedBA*.
#include <QWidget>

class QCheckBox;
class QDoubleSpinBox;
class QSpinBox;
class QWidget;

namespace VeskCore {
class Settings;
}

class BAParametersWidget : public QWidget {
    Q_OBJECT
public:
    // Advanced settings shown at start, control points used, internal
    // parameters adjusted at start.
    BAParametersWidget(bool showAdvanced, bool useControlPoints, bool adjustInternals, QWidget* parent = nullptr);

    bool adjustInternals() const;
    bool adjustRadialDistortion() const;
    bool adjustTangentialDistortion() const;
    bool useControlPoints() const;
    double constraintConfidence() const; // "Const. Confidence (px):", the constraints' weight
    double reprojectionThreshold() const;
    int tiePointsPerCamera() const;
    int minIterations() const;
    int maxIterations() const;
    int outerLoopIterations() const;
    double constraintsConfidenceWeight() const;

    // Miravel/ConstrainedBAEnabled (the control points used), the iteration
    // counts, the tie points and the three adjustment flags.
    void writeSettings(VeskCore::Settings& settings) const;

    QCheckBox* showAdvancedBox() const { return mShowAdvanced; }
    QCheckBox* adjustInternalsBox() const { return mInternals; }
    QCheckBox* adjustRadialBox() const { return mRadial; }
    QCheckBox* adjustTangentialBox() const { return mTangential; }
    QCheckBox* useControlPointsBox() const { return mControlPoints; }
    QDoubleSpinBox* confidenceBox() const { return mConfidence; }
    QDoubleSpinBox* thresholdBox() const { return mThreshold; }
    QSpinBox* tiePointsBox() const { return mTiePoints; }
    QSpinBox* minIterationsBox() const { return mMinIterations; }
    QSpinBox* maxIterationsBox() const { return mMaxIterations; }
    QSpinBox* outerLoopBox() const { return mOuterLoop; }
    QDoubleSpinBox* weightBox() const { return mWeight; }
    QWidget* advancedSettings() const { return mAdvanced; }

private:
    QCheckBox* mShowAdvanced;
    QCheckBox* mInternals;
    QCheckBox* mRadial;
    QCheckBox* mTangential;
    QCheckBox* mControlPoints;
    QDoubleSpinBox* mConfidence;
    QWidget* mAdvanced;
    QDoubleSpinBox* mThreshold;
    QSpinBox* mTiePoints;
    QSpinBox* mMinIterations;
    QSpinBox* mMaxIterations;
    QSpinBox* mOuterLoop;
    QDoubleSpinBox* mWeight;
};
