// Every entry of every menu of the menu bar, chosen as a user chooses it,
// on a project like the sample's (the sample ring's cameras with their
// photos, a sparse cloud, a dense cloud and a mesh computed from them, an
// imported cloud): each entry opens what it opens, each window it opens is
// titled by what it is and closes with Escape, and no entry shows an error
// box or brings the program down. The walk's table (entry, what opened,
// titles, boxes) is written beside the screenshots as menu-walk.txt, so that
// a run as root and one as an ordinary user can be compared.
#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <set>

#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <unistd.h>

#include "DozuViD/Camera.h"
#include "DozuViD/Point.h"
#include "DozuViD/PointCloud.h"
#include "Interface/Common/ProgressDialog.h"
#include "Interface/PhotoViews/PhotoViewsSupport.h"
#include "Interface/Shell/Application.h"
#include "Interface/Shell/AppViewTest.h"
#include "Interface/Shell/MainWindow.h"
#include "InterfaceSettings/SettingsQt.h"
#include "VeskBramor/StereoMesh.h"
#include "VeskBramor/StereoPointCloud.h"
#include "VeskIO/MeshReader.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"
#include "Workspace/WorkspacePointCloud.h"
#include "Workspace/WorkspaceStereoMesh.h"
#include "Workspace/WorkspaceStereoPointCloud.h"
#include "support/ConditionWait.h"
#include "support/RenderedScene.h"
#include "support/TempFolder.h"
#include "support/TestPaths.h"

namespace {

// Entries the walk leaves alone: leaving the program.
bool walkSkips(const QString& objectName) { return objectName == "FileMenu/Exit"; }

// The error boxes that are the right answer on this project and machine:
// the project holds no key-point descriptors (a computed one does), no
// phone is connected, and the manual is not installed beside the test
// program.
bool expectedError(const QString& entry, const std::string& line)
{
    return (entry == "ProjectsMenu/AddPhotos" && line.find("images cannot be added") != std::string::npos) ||
           (entry == "ImportMenu/VistrelApp" && line.find("No compatible device was found") != std::string::npos) ||
           (entry == "HelpMenu/UserManual" && line.find("The user manual cannot be shown") != std::string::npos);
}

class AppViewMenuWalk : public InterfaceTest::AppViewTest {
protected:
    void SetUp() override
    {
        if (!hasDisplay())
            GTEST_SKIP() << kNoDisplay;
        scene = VeskTest::loadScene("sample_ring");
        ASSERT_TRUE(mesh.readPly(scene.meshPath)) << scene.meshPath;
        ASSERT_TRUE(startShown(QSize(1280, 800)));
        photos = std::make_unique<VeskTest::TempFolder>("menu-walk");
        addSampleLikeProject();
    }

    void TearDown() override
    {
        fixture.reset();
        photos.reset();
    }

    // The scene's views, every 8th vertex of its surfaces as tie points seen
    // where they project, every 4th as a dense cloud with the views'
    // visibility, the mesh with its visibility and colours from the views,
    // and every 16th as an imported cloud.
    void addSampleLikeProject()
    {
        VeskBramor::StereoMesh::CameraList cameras;
        for (const VeskTest::SceneCamera& view : scene.cameras) {
            const WorkspaceCameraPtr camera = PhotoViewsTest::makeSceneCamera(view, photos->dir().string() + "/");
            addCamera(*document, camera);
            cameras.push_back(camera->getCamera());
        }
        const Eigen::MatrixXd& v = mesh.getVertices();
        VeskCore::Pointer0<DozuViD::PointCloud> ties(new DozuViD::PointCloud);
        for (Eigen::Index i = 0; i < v.cols(); i += 8) {
            auto* point = new DozuViD::Point;
            point->setPosition(v(0, i), v(1, i), v(2, i));
            ties->addPoint(point);
            for (std::size_t c = 0; c < scene.cameras.size(); ++c) {
                const Eigen::Vector2d x = scene.cameras[c].project(v.col(i), false);
                if (scene.cameras[c].depth(v.col(i)) > 0 && x.x() >= 0 && x.y() >= 0 && x.x() < scene.width &&
                    x.y() < scene.height) {
                    point->addCamera(cameras[c].get());
                    cameras[c]->addPoint(point, x);
                }
            }
        }
        addPointCloud(*document, WorkspacePointCloudPtr(new WorkspacePointCloud(ties)));

        const auto& faces = mesh.getFaces();
        VeskBramor::StereoMesh::IndexVector triangles(Eigen::Index(faces.size()));
        for (Eigen::Index k = 0; k < triangles.size(); ++k)
            triangles(k) = std::uint32_t(faces.data()[k]);
        VeskCore::Pointer0<VeskBramor::StereoMesh> engine(
            new VeskBramor::StereoMesh(v, triangles, cameras, app->settings(), true, false, true, true));
        WorkspaceStereoMeshPtr element(new WorkspaceStereoMesh(engine));
        element->setName("Mesh");
        addStereoMesh(*document, element);

        const auto cloudOf = [&](int step, bool fromPhotos) {
            Eigen::Matrix3Xd points(3, (v.cols() + step - 1) / step);
            VeskBramor::StereoPointCloud::ByteMatrix colours(3, points.cols());
            for (Eigen::Index i = 0; i < points.cols(); ++i) {
                points.col(i) = v.col(i * step);
                colours.col(i) = engine->colors().col(i * step);
            }
            VeskCore::Pointer0<VeskBramor::StereoPointCloud> cloud(new VeskBramor::StereoPointCloud(
                points, colours, Eigen::MatrixXf(), std::uint32_t(points.cols()), {}));
            if (fromPhotos) {
                cloud->cameras() = cameras;
                VeskBramor::StereoPointCloud::VisibilityEntry entry;
                entry.weight = 255;
                cloud->visibility().assign(std::size_t(points.cols()), {entry});
            }
            return cloud;
        };
        WorkspaceStereoPointCloudPtr dense(new WorkspaceStereoPointCloud(cloudOf(4, true)));
        dense->setName("Dense cloud");
        addStereoPointCloud(*document, dense);
        WorkspaceStereoPointCloudPtr imported(new WorkspaceStereoPointCloud(cloudOf(16, false)));
        imported->setName("Imported cloud");
        addStereoPointCloud(*document, imported);
    }

    // The menu bar's menus, File last (its Clear and Open change the
    // project the others walk on), each with its sub-menus' entries.
    std::vector<std::pair<QMenu*, QAction*>> entries() const
    {
        std::vector<std::pair<QMenu*, QAction*>> out, file;
        std::function<void(QMenu*, QMenu*, std::vector<std::pair<QMenu*, QAction*>>&)> walk =
            [&](QMenu* top, QMenu* menu, std::vector<std::pair<QMenu*, QAction*>>& into) {
                for (QAction* a : menu->actions()) {
                    if (a->isSeparator() || !a->isVisible())
                        continue;
                    if (a->menu())
                        walk(top, a->menu(), into);
                    else
                        into.emplace_back(top, a);
                }
            };
        for (QAction* a : window->menuBar()->actions())
            if (QMenu* menu = a->menu())
                walk(menu, menu, menu->objectName() == "FileMenu" ? file : out);
        out.insert(out.end(), file.begin(), file.end());
        return out;
    }

    // The visible windows other than the main window, its menus and
    // tool tips.
    static std::set<QWidget*> openWindows(QWidget* main)
    {
        std::set<QWidget*> out;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != main && w->isVisible() && !qobject_cast<QMenu*>(w) && !w->inherits("QTipLabel") &&
                !w->inherits("QComboBoxPrivateContainer") && w->windowType() != Qt::ToolTip &&
                w->windowType() != Qt::Popup && !w->inherits("QDockWidget"))
                out.insert(w);
        return out;
    }

    // What a person reads in the title bar, and whether Escape closes it.
    void closeWithEscape(QWidget* w, const QString& how, QStringList& opened, QStringList& faults)
    {
        const QPointer<QWidget> own(w);
        const QString kind = w->metaObject()->className();
        // A window may go while the walk waits (its owner closes it).
        if (!VeskTest::processEventsUntil(
                [own] { return !own || (own->windowHandle() && own->windowHandle()->isExposed()); }))
            faults << QString("%1 %2 was not shown").arg(how, kind);
        if (!own) {
            opened << QString("%1 %2 closed by itself").arg(how, kind);
            return;
        }
        const QString title = w->windowTitle();
        opened << QString("%1 %2 \"%3\"").arg(how, kind, title);
        if (title.trimmed().isEmpty() || title == QCoreApplication::applicationName() ||
            title == QCoreApplication::applicationName() + "[*]")
            faults << QString("%1 %2 is titled only with the program's name (\"%3\")").arg(how, kind, title);
        // A tool window the entry leaves open takes the keyboard when it
        // opens, as a person expects to type into it (Escape included):
        // window managers give it none by themselves. Other windows and
        // modal runs get it from the window manager (there is none here:
        // the walk gives it).
        if (w->windowType() == Qt::Tool && how == "window") {
            if (!VeskTest::processEventsUntil([own] { return !own || QApplication::activeWindow() == own; },
                                              std::chrono::seconds(10)))
                faults << QString("%1 %2 \"%3\" does not take the keyboard when it opens").arg(how, kind, title);
        } else {
            w->activateWindow();
            if (!VeskTest::processEventsUntil([own] { return !own || QApplication::activeWindow() == own; }))
                faults << QString("%1 %2 \"%3\" cannot be made the active window").arg(how, kind, title);
        }
        if (!own)
            return;
        // The console keeps Escape for its command line; its close button
        // closes it.
        if (kind == "QLuaDialog") {
            own->close();
            return;
        }
        QWidget* target = w->focusWidget() ? w->focusWidget() : w;
        QTest::keyClick(target, Qt::Key_Escape);
        if (!VeskTest::processEventsUntil([own] { return !own || !own->isVisible(); }, std::chrono::seconds(10))) {
            faults << QString("%1 %2 \"%3\" does not close with Escape").arg(how, kind, title);
            if (own)
                own->close();
            if (own && own->isVisible())
                own->hide();
        }
    }

    VeskTest::RenderedScene scene;
    VeskIO::MeshReader mesh;
    std::unique_ptr<VeskTest::TempFolder> photos;
};

} // namespace

TEST_F(AppViewMenuWalk, EveryEntryOfEveryMenuOpensAnswersAndClosesWithoutAnErrorBox)
{
    QStringList opened, faults, table;
    // The dialogs run through the program's dialog runner: shown, read,
    // closed with Escape, not accepted.
    bool closing = false;
    fixture->dialogs.onExec = [&](QDialog& d) {
        const bool outer = closing;
        closing = true;
        d.show();
        closeWithEscape(&d, "dialog", opened, faults);
        closing = outer;
        return false;
    };
    // Any other modal window (a Qt box, a file dialog run by Qt itself) is
    // read and closed the same way once it is the active modal widget.
    QTimer guard;
    guard.setInterval(20);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        // A progress window goes when its work ends.
        if (closing || !modal || modal == window || qobject_cast<ProgressDialog*>(modal))
            return;
        closing = true;
        closeWithEscape(modal, "modal", opened, faults);
        closing = false;
    });
    guard.start();

    const std::vector<std::pair<QMenu*, QAction*>> all = entries();
    ASSERT_GT(all.size(), 100u) << "the menus hold their entries";
    int chosen = 0;
    for (const auto& [top, action] : all) {
        const QString name = action->objectName().isEmpty() ? action->text() : action->objectName();
        if (walkSkips(name) || !action->isEnabled())
            continue;
        ++chosen;
        std::cout << "walk: " << name.toStdString() << std::endl;
        opened.clear();
        const std::set<QWidget*> before = openWindows(window);
        window->activateWindow();
        QApplication::setActiveWindow(window);
        action->trigger();
        // A second choice of a switch sets it back.
        if (action->isCheckable())
            action->trigger();
        // Work the entry started in the background (a device scan, say)
        // ends before the next entry.
        ProgressDialog* progress = app->progressDialog();
        EXPECT_TRUE(VeskTest::processEventsUntil([progress] { return !progress || !progress->isProcessing(); }))
            << name.toStdString() << " left its work running";
        // The windows the entry left open: each read and closed.
        std::vector<QPointer<QWidget>> left;
        for (QWidget* w : openWindows(window))
            if (!before.count(w))
                left.emplace_back(w);
        // Closing one may close or delete another.
        for (const QPointer<QWidget>& w : left)
            if (w && w->isVisible())
                closeWithEscape(w, "window", opened, faults);
        ASSERT_TRUE(window->isVisible()) << name.toStdString() << " closed the main window";
        for (const std::string& line : fixture->prompts.take()) {
            opened << QString::fromStdString(line).left(160);
            if ((line.rfind("error ", 0) == 0 || line.rfind("fatal ", 0) == 0) && !expectedError(name, line))
                faults << name + ": " + QString::fromStdString(line);
        }
        table << name + "\t" + (opened.isEmpty() ? QString("(nothing)") : opened.join(" | "));
    }
    guard.stop();
    EXPECT_GT(chosen, 80);

    const std::string path = VeskTest::screenshotPath(geteuid() == 0 ? "menu-walk-root.txt" : "menu-walk-user.txt");
    std::ofstream(path) << table.join('\n').toStdString() << '\n';
    std::cout << "the walk's table: " << path << '\n';
    EXPECT_TRUE(faults.isEmpty()) << faults.join('\n').toStdString();
}
