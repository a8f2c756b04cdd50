#pragma once
// The parameters of both ICP wizards: the stop conditions, the point
// removal (automatic x84 or a maximum distance), the sampling limit and one
// option box below them (the scale adjustment or the fixed up vector).
#include <QWidget>

class QButtonGroup;
class QCheckBox;
class QDoubleSpinBox;
class QRadioButton;
class QSpinBox;

class IcpParametersWidget : public QWidget {
    Q_OBJECT
public:
    // option: the option box's text; optionName its object name.
    IcpParametersWidget(const QString& option, const QString& optionName, QWidget* parent = nullptr);

    QSpinBox* iterations() const { return mIterations; }
    QDoubleSpinBox* relativeError() const { return mRelativeError; }
    QDoubleSpinBox* absoluteError() const { return mAbsoluteError; }
    QButtonGroup* removalGroup() const { return mRemovalGroup; }
    QRadioButton* automaticRemoval() const { return mAutomaticRemoval; }
    QRadioButton* distanceRemoval() const { return mDistanceRemoval; }
    QDoubleSpinBox* distance() const { return mDistance; }
    QSpinBox* samplingLimit() const { return mSamplingLimit; }
    QCheckBox* option() const { return mOption; }

    // The distance the removal choice gives: 0 for automatic.
    double chosenDistance() const;

private:
    QSpinBox* mIterations;
    QDoubleSpinBox* mRelativeError;
    QDoubleSpinBox* mAbsoluteError;
    QButtonGroup* mRemovalGroup;
    QRadioButton* mAutomaticRemoval;
    QRadioButton* mDistanceRemoval;
    QDoubleSpinBox* mDistance;
    QSpinBox* mSamplingLimit;
    QCheckBox* mOption;
};
