// The project panel's list models: rows follow the document by element,
// the state marks and thumbnails, and the check box as the visibility of
// the element in the 3-D view.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include <QAbstractItemModelTester>
#include <QColor>
#include <QPixmap>
#include <QSignalSpy>

#include "Commands/RenameStereoMeshCommand.h"
#include "Commands/RotateCameraCommand.h"
#include "DozuViD/Point.h"
#include "Interface/Panels/CameraListModel.h"
#include "Interface/Panels/PointCloudListModel.h"
#include "Interface/Panels/StereoMeshListModel.h"
#include "Interface/Panels/StereoPointCloudListModel.h"
#include "Interface/Panels/StereoTexturedMeshListModel.h"
#include "Interface/Panels/PanelTestSupport.h"

namespace {

using PanelTest::Project;

struct ModelKindCase {
    const char* what;
    int kind;
    std::function<WorkspaceObject(Project&, const std::string&)> add;
    std::function<ElementListModel*(Project&)> model;
};

std::vector<ModelKindCase> modelKindCases()
{
    return {
        {"cameras", WorkspaceObject::Camera,
         [](Project& p, const std::string& n) { return WorkspaceObject(p.addCamera(n, true)); },
         [](Project& p) { return new CameraListModel(&p.document, &p.visibility); }},
        {"sparse clouds", WorkspaceObject::PointCloud,
         [](Project& p, const std::string& n) { return WorkspaceObject(p.addSparseCloud(n)); },
         [](Project& p) { return new PointCloudListModel(&p.document, &p.visibility); }},
        {"dense clouds", WorkspaceObject::StereoPointCloud,
         [](Project& p, const std::string& n) { return WorkspaceObject(p.addDenseCloud(n, false)); },
         [](Project& p) { return new StereoPointCloudListModel(&p.document, &p.visibility); }},
        {"meshes", WorkspaceObject::StereoMesh,
         [](Project& p, const std::string& n) { return WorkspaceObject(p.addMesh(n, false)); },
         [](Project& p) { return new StereoMeshListModel(&p.document, &p.visibility); }},
        {"textured meshes", WorkspaceObject::StereoTexturedMesh,
         [](Project& p, const std::string& n) { return WorkspaceObject(p.addTexturedMesh(n)); },
         [](Project& p) { return new StereoTexturedMeshListModel(&p.document, &p.visibility); }},
    };
}

QStringList rowNames(const ElementListModel& model)
{
    QStringList list;
    for (int row = 0; row < model.rowCount(); ++row)
        list << ElementListModel::nameOf(model.element(model.index(row)));
    return list;
}

} // namespace

// Every kind: an element added is one row at the end, a removed one takes
// exactly its row away, a rename repaints that row only, an element of
// another kind or one that is not listed changes nothing, and the elements
// present when the model is made are listed.
TEST(ElementListModels, RowsFollowTheDocumentByElement)
{
    for (const ModelKindCase& c : modelKindCases()) {
        SCOPED_TRACE(c.what);
        Project p;
        const WorkspaceObject first = c.add(p, "first");
        std::unique_ptr<ElementListModel> model(c.model(p));
        QAbstractItemModelTester tester(model.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        EXPECT_EQ(rowNames(*model), QStringList({"first"}));

        QSignalSpy inserted(model.get(), &QAbstractItemModel::rowsInserted);
        const WorkspaceObject second = c.add(p, "second");
        const WorkspaceObject third = c.add(p, "third");
        ASSERT_EQ(inserted.count(), 2);
        EXPECT_EQ(inserted[1][1].toInt(), 2);
        EXPECT_EQ(inserted[1][2].toInt(), 2);
        // Another kind leaves the rows alone.
        if (c.kind != WorkspaceObject::StereoTexturedMesh)
            p.addTexturedMesh("other");
        else
            p.addSparseCloud("other");
        EXPECT_EQ(model->rowCount(), 3);

        QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
        p.document.renameElement(third, "renamed");
        ASSERT_EQ(changed.count(), 1);
        EXPECT_EQ(changed[0][0].value<QModelIndex>().row(), 2);
        EXPECT_EQ(changed[0][1].value<QModelIndex>().row(), 2);
        EXPECT_EQ(model->data(model->index(2), Qt::EditRole).toString().left(7), "renamed");

        QSignalSpy removed(model.get(), &QAbstractItemModel::rowsRemoved);
        p.document.removeElement(second);
        ASSERT_EQ(removed.count(), 1);
        EXPECT_EQ(removed[0][1].toInt(), 1);
        EXPECT_EQ(rowNames(*model), QStringList({"first", "renamed"}));
        EXPECT_FALSE(model->indexOf(second.getObject().get()).isValid());
        EXPECT_EQ(model->indexOf(third.getObject().get()).row(), 1);
        // Put back at its place, as an undone removal is.
        p.document.insertElement(second, 1);
        ASSERT_EQ(inserted.count(), 3);
        EXPECT_EQ(inserted[2][1].toInt(), 1);
        EXPECT_EQ(rowNames(*model), QStringList({"first", "second", "renamed"}));

        // Out of range and foreign indexes have no element.
        EXPECT_TRUE(model->element(model->index(5)).isNull());
        EXPECT_FALSE(model->data(QModelIndex(), Qt::DisplayRole).isValid());
        EXPECT_EQ(model->flags(QModelIndex()), Qt::NoItemFlags);

        p.document.cleanup();
        EXPECT_EQ(model->rowCount(), 0);
    }
}

// A camera that is not oriented: "(N/O)", a grey thumbnail, a box that
// stays unchecked and cannot be checked. Once oriented it shows the bare
// name and can be checked, but keeps its grey thumbnail until it turns.
TEST(ElementListModels, CameraStateMarksAndThumbnails)
{
    Project p;
    const WorkspaceCameraPtr loose = p.addCamera("loose", false);
    const WorkspaceCameraPtr placed = p.addCamera("placed", true);
    p.drawAll();
    CameraListModel model(&p.document, &p.visibility);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);

    const QModelIndex looseRow = model.index(0), placedRow = model.index(1);
    EXPECT_EQ(model.camera(looseRow), loose.get());
    EXPECT_EQ(model.camera(model.index(2)), nullptr);
    EXPECT_EQ(model.data(looseRow, Qt::DisplayRole).toString(), "loose (N/O)");
    EXPECT_EQ(model.data(placedRow, Qt::DisplayRole).toString(), "placed");
    EXPECT_EQ(model.data(looseRow, Qt::CheckStateRole).toInt(), Qt::Unchecked);
    EXPECT_EQ(model.data(placedRow, Qt::CheckStateRole).toInt(), Qt::Checked);

    auto pixel = [&](const QModelIndex& row) {
        const QPixmap pixmap = model.data(row, Qt::DecorationRole).value<QPixmap>();
        EXPECT_EQ(pixmap.height(), 60);
        return pixmap.toImage().pixel(5, 5);
    };
    // The photo is (200, 40, 40): grey is (11 * 200 + 16 * 40 + 5 * 40) >> 5 = 95.
    EXPECT_EQ(qRed(pixel(looseRow)), 95);
    EXPECT_EQ(qGreen(pixel(looseRow)), 95);
    EXPECT_GT(qRed(pixel(placedRow)), 150);
    EXPECT_LT(qGreen(pixel(placedRow)), 90);

    QSignalSpy checks(&model, &CameraListModel::indexCheckStateChanged);
    EXPECT_FALSE(model.setData(looseRow, Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(checks.count(), 0);
    EXPECT_TRUE(p.visibility.calls.empty());

    // Oriented later: the name and the box follow, the thumbnail stays grey.
    auto* point = new DozuViD::Point;
    loose->getCamera()->addPoint(point, Eigen::Vector2d(1, 1));
    p.visibility.draw(WorkspaceObject(loose), false);
    EXPECT_EQ(model.data(looseRow, Qt::DisplayRole).toString(), "loose");
    EXPECT_TRUE(model.setData(looseRow, Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(model.data(looseRow, Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_EQ(qRed(pixel(looseRow)), 95);

    // Turned: a new thumbnail, in colour.
    p.document.pushCommand(new RotateCameraCommand(&p.document, loose, 1.5707964f));
    EXPECT_GT(qRed(pixel(looseRow)), 150);
    p.document.undoStack()->clear();
    loose->getCamera()->clearPoints();
    delete point;
}

// Dense clouds and meshes without per-camera visibility are marked and
// drawn dark; empty names have their kind's fallback text.
TEST(ElementListModels, StructureMarksAndFallbackNames)
{
    // Names are unique in a project: one unnamed element per project.
    Project p, q, r;
    p.addCamera("photo", true);
    q.addCamera("photo", true);
    p.addDenseCloud("seen", true);
    p.addDenseCloud("loose", false);
    p.addDenseCloud("", false);
    p.addMesh("seen mesh", true);
    p.addMesh("loose mesh", false);
    const WorkspaceStereoMeshPtr unnamed = q.addMesh("", true);
    r.addSparseCloud("");
    StereoPointCloudListModel dense(&p.document, &p.visibility);
    StereoMeshListModel meshes(&p.document, &p.visibility);
    StereoMeshListModel unnamedMesh(&q.document, &q.visibility);
    PointCloudListModel sparse(&r.document, &r.visibility);
    const QColor dark = ElementListModel::unstructuredTextColour();

    struct Row {
        const QAbstractItemModel* model;
        int row;
        const char* text;
        bool darkText;
    } rows[] = {
        {&dense, 0, "seen", false},
        {&dense, 1, "loose (Unstructured)", true},
        {&dense, 2, "Dense Point Cloud", true},
        {&meshes, 0, "seen mesh", false},
        {&meshes, 1, "loose mesh (Unstructured)", true},
        {&unnamedMesh, 0, "Mesh", false},
        {&sparse, 0, "Point Cloud", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        const QModelIndex index = row.model->index(row.row, 0);
        EXPECT_EQ(row.model->data(index, Qt::DisplayRole).toString().toStdString(), row.text);
        const QVariant foreground = row.model->data(index, Qt::ForegroundRole);
        EXPECT_EQ(foreground.isValid(), row.darkText);
        if (row.darkText)
            EXPECT_EQ(foreground.value<QColor>(), dark);
    }
    EXPECT_EQ(meshes.data(meshes.index(0), Qt::ToolTipRole).toString().toStdString(), "seen mesh");
    EXPECT_TRUE(unnamedMesh.data(unnamedMesh.index(0), Qt::ToolTipRole).toString().isEmpty());
    EXPECT_EQ(unnamedMesh.stereoMesh(unnamedMesh.index(0)), unnamed.get());
    EXPECT_EQ(dense.stereoPointCloud(dense.index(3)), nullptr);
}

// The check box shows and hides the element's render object, then the
// model announces the change of that row and reports it once; a name is
// never set through the model; a change of visibility made elsewhere
// repaints the rows.
TEST(ElementListModels, CheckBoxIsTheVisibilityInTheView)
{
    Project p;
    p.addCamera("photo", true);
    p.addSparseCloud("sparse");
    const WorkspaceStereoMeshPtr mesh = p.addMesh("mesh", true);
    p.drawAll();
    PointCloudListModel sparse(&p.document, &p.visibility);
    StereoMeshListModel meshes(&p.document, &p.visibility);
    QAbstractItemModelTester tester(&sparse, QAbstractItemModelTester::FailureReportingMode::Fatal);

    std::vector<std::string> order;
    QObject::connect(&sparse, &QAbstractItemModel::dataChanged, [&] { order.push_back("changed"); });
    QObject::connect(&sparse, &PointCloudListModel::indexCheckStateChanged,
                     [&](const QModelIndex& index, Qt::CheckState state) {
                         order.push_back("state " + std::to_string(index.row()) + " " + std::to_string(state));
                     });
    EXPECT_TRUE(sparse.setData(sparse.index(0), Qt::Unchecked, Qt::CheckStateRole));
    ASSERT_GE(order.size(), 2u);
    EXPECT_EQ(order.back(), "state 0 0");
    EXPECT_EQ(order[order.size() - 2], "changed");
    EXPECT_EQ(std::count(order.begin(), order.end(), "state 0 0"), 1);
    EXPECT_EQ(p.visibility.calls, std::vector<std::string>{"hide sparse"});
    EXPECT_EQ(sparse.data(sparse.index(0), Qt::CheckStateRole).toInt(), Qt::Unchecked);

    EXPECT_FALSE(meshes.setData(meshes.index(0), "other", Qt::EditRole));
    EXPECT_EQ(mesh->getName(), "mesh");

    QSignalSpy repainted(&meshes, &QAbstractItemModel::dataChanged);
    p.visibility.setVisible(WorkspaceObject(mesh), false);
    EXPECT_EQ(repainted.count(), 1);
    EXPECT_EQ(meshes.data(meshes.index(0), Qt::CheckStateRole).toInt(), Qt::Unchecked);
}
