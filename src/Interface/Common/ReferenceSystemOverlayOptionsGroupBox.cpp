/*
 * Edits two overlay settings of the "Rendering" group, visibility and corner, with a check box and
 * a combo box. The constructor loads stored values into the widgets, and from then on each change
 * is written to the settings at once by the two slots. The context may have no settings; the
 * widgets then work but nothing is stored.
 */
#include "Interface/Common/ReferenceSystemOverlayOptionsGroupBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>

#include "VeskCore/Settings/Settings.h"
#include "Workspace/ApplicationContext.h"

ReferenceSystemOverlayOptionsGroupBox::ReferenceSystemOverlayOptionsGroupBox(const ApplicationContext& context,
                                                                             QWidget* parent)
    : QGroupBox(tr("Reference System Overlay"), parent), mContext(context)
{
    mShowOverlay = new QCheckBox(tr("Show Overlay"), this);
    mPosition = new QComboBox(this);
    // The item order is the stored format: the setting holds the index, 0 for top left to 3 for
    // bottom right, so reordering would change the meaning of saved values.
    mPosition->addItems({tr("Top Left"), tr("Top Right"), tr("Bottom Left"), tr("Bottom Right")});
    connect(mShowOverlay, &QCheckBox::stateChanged, this, &ReferenceSystemOverlayOptionsGroupBox::showOverlayChanged);
    connect(mPosition, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &ReferenceSystemOverlayOptionsGroupBox::positionChanged);

    // Applied through the connections, so the values are written back.
    if (const VeskCore::Settings* settings = context.settings()) {
        if (settings->contains("Rendering", "ShowRefSystemOverlay"))
            mShowOverlay->setChecked(settings->getBool("Rendering", "ShowRefSystemOverlay"));
        if (settings->contains("Rendering", "RefSystemOverlayPosition")) {
            const int position = settings->getInt("Rendering", "RefSystemOverlayPosition");
            // A stored value outside 0 to 3, such as 7, selects index 2, bottom left, and the slot
            // then stores that 2.
            mPosition->setCurrentIndex(position >= 0 && position <= 3 ? position : 2);
        }
    }

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(tr("Overlay Position"), this), 0, 0);
    grid->addWidget(mPosition, 0, 1);
    grid->addWidget(mShowOverlay, 1, 0, 1, 2);
}

void ReferenceSystemOverlayOptionsGroupBox::showOverlayChanged()
{
    if (VeskCore::Settings* settings = mContext.settings())
        settings->setValue("Rendering", "ShowRefSystemOverlay", mShowOverlay->isChecked());
}

void ReferenceSystemOverlayOptionsGroupBox::positionChanged(int index)
{
    if (VeskCore::Settings* settings = mContext.settings())
        settings->setValue("Rendering", "RefSystemOverlayPosition", index);
}
