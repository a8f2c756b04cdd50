/*
 * Creates the group boxes and places them in a grid; the tab itself handles no edits. Each box
 * receives the store or the context and looks after its own settings from then on. The tab is the
 * parent of them all, so they are destroyed with it.
 */
#include "Interface/Options/RenderingOptionsTab.h"

#include <QGridLayout>

#include "Interface/Common/ReferenceSystemOverlayOptionsGroupBox.h"
#include "Interface/Common/SectionsOptionsGroupBox.h"
#include "Interface/Options/BoundingBoxOptionsGroupBox.h"
#include "Interface/Options/CamerasOptionsGroupBox.h"
#include "Interface/Options/ControlDistancesOptionsGroupBox.h"
#include "Interface/Options/ControlPointsOptionsGroupBox.h"
#include "Interface/Options/GridOptionsGroupBox.h"
#include "Interface/Options/KeyPointsOptionsGroupBox.h"
#include "Interface/Options/PointCloudOptionsGroupBox.h"
#include "Interface/Options/ViewPortOptionsGroupBox.h"
#include "InterfaceSettings/SettingsQt.h"
#include "VeskCore/Assert.h"
#include "Workspace/ApplicationContext.h"

RenderingOptionsTab::RenderingOptionsTab(const ApplicationContext& context, QWidget* parent) : QFrame(parent)
{
    SettingsQt* store = context.settingsStore();
    // The check must precede the grid, because the boxes below take the store by reference and the
    // pointer is dereferenced for them.
    VESK_THROW_CHECK(store, "The rendering options need the application's settings store.");
    auto* grid = new QGridLayout(this);
    grid->addWidget(new ViewPortOptionsGroupBox(*store, this), 0, 0);
    grid->addWidget(new BoundingBoxOptionsGroupBox(*store, this), 0, 1);
    // This box takes the context besides the store because its restart notice is run through it.
    grid->addWidget(new PointCloudOptionsGroupBox(*store, context, this), 1, 0);
    grid->addWidget(new ControlPointsOptionsGroupBox(*store, this), 1, 1);
    grid->addWidget(new CamerasOptionsGroupBox(*store, this), 2, 0);
    grid->addWidget(new ControlDistancesOptionsGroupBox(*store, this), 2, 1);
    grid->addWidget(new GridOptionsGroupBox(*store, this), 3, 0);
    grid->addWidget(new KeyPointsOptionsGroupBox(*store, this), 3, 1);
    // The two boxes of the last row take the context alone.
    grid->addWidget(new ReferenceSystemOverlayOptionsGroupBox(context, this), 4, 0);
    grid->addWidget(new SectionsOptionsGroupBox(context, this), 4, 1);
}
