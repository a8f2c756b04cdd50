/*
 * Builds a model loader and hooks it to the window's Scene menu, so that loading can set the
 * workspace box and the colour and light switches. The hooks capture the menu as a plain pointer,
 * so they must not be called once the menu is gone. Without a SceneMenu they do nothing.
 */
#include "Interface/Shell/ModelLoaderTarget.h"

#include <QAction>

#include "Interface/ImportExport/ModelLoader.h"
#include "Interface/Shell/MainWindow.h"
#include "Interface/Shell/SceneBoundingBox.h"
#include "Interface/Shell/SceneMenu.h"
#include "VeskCore/Math/AABB.h"

namespace {

// Triggers the action when its state differs, so that its own slots run.
void switchTo(QAction* action, bool on)
{
    if (action && action->isCheckable() && action->isChecked() != on)
        action->trigger();
}

} // namespace

std::unique_ptr<ModelLoader> makeModelLoader(MainWindow& window)
{
    auto loader = std::make_unique<ModelLoader>(window.services());
    auto* scene = qobject_cast<SceneMenu*>(window.menu(MainWindow::SceneMenuId));
    ModelLoader::ViewHooks hooks;
    hooks.setBoundingBox = [scene](const VeskCore::AABB& box) {
        if (!scene || !scene->boundingBox())
            return;
        if (box.min.size() < 3 || box.max.size() < 3)
            return;
        const Eigen::Vector3d low(box.min(0), box.min(1), box.min(2)), high(box.max(0), box.max(1), box.max(2));
        // The box wants half extents and a centre: corners 0 and 4 on an axis give 2 and 2.
        scene->boundingBox()->setBox((high - low) * 0.5, (low + high) * 0.5, Eigen::Quaterniond::Identity());
    };
    hooks.setColouringAndLight = [scene](bool coloured, bool normals) {
        if (!scene)
            return;
        // Colour wins when both flags are set; with neither, the switches stay as they are.
        if (coloured) {
            switchTo(scene->action("MeshColor"), true);
            switchTo(scene->action("Light"), false);
        } else if (normals) {
            switchTo(scene->action("Light"), true);
            switchTo(scene->action("MeshColor"), false);
        }
    };
    loader->setViewHooks(std::move(hooks));
    return loader;
}
