/*
 * Builds the project dock's tool box and turns it to the page that matches the visibility flags it
 * is handed.
 */
#include "Interface/ProjectDock.h"

#include <QToolBox>

ProjectDock::ProjectDock(QWidget* parent) : QDockWidget(parent)
{
    mTabWidget = new QToolBox(this);
    mTabWidget->setObjectName("ProjectTabWidget");
    for (const QString& page : {tr("Cameras"), tr("Sparse Point Clouds"), tr("Dense Point Clouds"), tr("Meshes"),
                                tr("Textured Meshes")})
        mTabWidget->addItem(new QWidget(mTabWidget), page);
    setObjectName("ProjectDock");
    setWindowTitle(tr("Project"));
    setWidget(mTabWidget);
}

void ProjectDock::onVisibilityChanged(int groups)
{
    mTabWidget->setCurrentIndex(0);
    // The row order decides between several flags: groups 12 (dense clouds and meshes) stops at
    // page 2. CameraGroup alone matches no row, so page 0 stays.
    const int pages[][2] = {{SparseCloudGroup, 1}, {DenseCloudGroup, 2}, {MeshGroup, 3}, {TexturedMeshGroup, 4}};
    for (const auto& page : pages)
        if (groups & page[0]) {
            mTabWidget->setCurrentIndex(page[1]);
            return;
        }
}
