/*
 * Builds the form for the stop conditions and the point search, and reduces the two removal
 * buttons to one number. The widget has no link to a parameter record: its owner fills the
 * controls and reads them through the accessors. The button ids carry the choice, 0 for automatic
 * and 1 for distance, and both the enabling of the distance box and chosenDistance() depend on
 * them.
 */
#include "Interface/Registration/IcpParametersWidget.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>

IcpParametersWidget::IcpParametersWidget(const QString& option, const QString& optionName, QWidget* parent)
    : QWidget(parent)
{
    const auto errorBox = [this](const char* name) {
        auto* box = new QDoubleSpinBox(this);
        box->setObjectName(name);
        box->setRange(1e-8, 100);
        // A double spin box rounds to its decimals: eight are needed to hold 1e-8, shown as
        // 0.00000001, which the default two would turn into 0.
        box->setDecimals(8);
        return box;
    };
    mIterations = new QSpinBox(this);
    mIterations->setObjectName("IterationsSpinBox");
    mIterations->setRange(1, 1000);
    mRelativeError = errorBox("RelativeErrorSpinBox");
    mAbsoluteError = errorBox("AbsoluteErrorSpinBox");

    mAutomaticRemoval = new QRadioButton(tr("Automatic point removal (x84)"), this);
    mAutomaticRemoval->setObjectName("AutomaticRemovalButton");
    mDistanceRemoval = new QRadioButton(tr("Max distance point removal:"), this);
    mDistanceRemoval->setObjectName("DistanceRemovalButton");
    mRemovalGroup = new QButtonGroup(this);
    mRemovalGroup->setExclusive(true);
    mRemovalGroup->addButton(mAutomaticRemoval, 0);
    mRemovalGroup->addButton(mDistanceRemoval, 1);
    mDistance = new QDoubleSpinBox(this);
    mDistance->setObjectName("DistanceSpinBox");
    mDistance->setRange(1e-8, 100000);
    mDistance->setDecimals(4);
    mSamplingLimit = new QSpinBox(this);
    mSamplingLimit->setObjectName("SamplingLimitSpinBox");
    mSamplingLimit->setRange(1000, 1000000);
    mOption = new QCheckBox(option, this);
    mOption->setObjectName(optionName);

    auto* stop = new QGroupBox(tr("Stop conditions"), this);
    auto* stopLayout = new QGridLayout(stop);
    stopLayout->addWidget(new QLabel(tr("Max iterations"), stop), 0, 0);
    stopLayout->addWidget(mIterations, 0, 1);
    stopLayout->addWidget(new QLabel(tr("Relative error:"), stop), 1, 0);
    stopLayout->addWidget(mRelativeError, 1, 1);
    stopLayout->addWidget(new QLabel(tr("Absolute error:"), stop), 2, 0);
    stopLayout->addWidget(mAbsoluteError, 2, 1);

    auto* research = new QGroupBox(tr("Search parameters"), this);
    auto* researchLayout = new QGridLayout(research);
    researchLayout->addWidget(mAutomaticRemoval, 0, 0);
    researchLayout->addWidget(mDistanceRemoval, 1, 0);
    researchLayout->addWidget(mDistance, 1, 1);
    researchLayout->addWidget(new QLabel(tr("Random sampling limit:"), research), 2, 0);
    researchLayout->addWidget(mSamplingLimit, 2, 1);
    researchLayout->addWidget(mOption, 3, 0, 1, 2);

    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(stop, 0, 0);
    layout->addWidget(research, 1, 0);

    // Switching to the distance button reports (0, false), then (1, true), so the box ends up
    // enabled; switching back leaves it off. No button is checked in this constructor, so the
    // owner has to check one before the box follows the choice.
    connect(mRemovalGroup, &QButtonGroup::idToggled, this,
            [this](int id, bool checked) { mDistance->setEnabled(id == 1 && checked); });
}

double IcpParametersWidget::chosenDistance() const
{
    // Also 0 while no button is checked, as checkedId() is then -1. With 2.5 in the box, id 1
    // gives 2.5 and id 0 gives 0.
    return mRemovalGroup->checkedId() == 1 ? mDistance->value() : 0.0;
}
