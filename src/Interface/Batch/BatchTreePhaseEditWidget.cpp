#include "Interface/Batch/BatchTreePhaseEditWidget.h"

#include <QCheckBox>
#include <QVBoxLayout>

BatchTreePhaseEditWidget::BatchTreePhaseEditWidget(const QString& phases, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    mStereo = new QCheckBox("Stereo", this);
    mSurface = new QCheckBox("Surface", this);
    mTexture = new QCheckBox("Texture", this);
    mChain = {mStereo, mSurface, mTexture};
    // Connected before the initial states are set: the chain rule holds for them too.
    for (QCheckBox* box : mChain) {
        layout->addWidget(box);
        connect(box, &QCheckBox::stateChanged, this, &BatchTreePhaseEditWidget::checkBoxStateChanged);
    }
    for (QCheckBox* box : mChain)
        if (phases.contains(box->text()))
            box->setChecked(true);
}

QString BatchTreePhaseEditWidget::phases() const
{
    QString text = "Miravel";
    for (QCheckBox* box : mChain)
        if (box->isEnabled() && box->isChecked())
            text += box->text();
    return text;
}

void BatchTreePhaseEditWidget::checkBoxStateChanged(int state)
{
    const auto it = std::find(mChain.begin(), mChain.end(), qobject_cast<QCheckBox*>(sender()));
    if (it != mChain.end()) {
        const std::size_t place = it - mChain.begin();
        if (state == Qt::Checked) {
            for (std::size_t i = 0; i < place; ++i)
                mChain[i]->setChecked(true);
        } else {
            for (std::size_t i = place + 1; i < mChain.size(); ++i)
                mChain[i]->setChecked(false);
        }
    }
    emit phasesChanged(phases());
}
