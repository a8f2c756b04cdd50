/*
 * Turns a target name and a list of planes into a drawing window, drawing elements or a file. Each
 * entry point looks the name up afresh in the document, so no object is held between calls. A
 * cloud goes to a window that outlives the call and reports back through its signals. A mesh is
 * flattened into plain vertex and triangle arrays, cut by a job that is waited for, and its
 * polylines end in one undo batch or in a text or DXF file.
 */
#include "Interface/Sections/SectionsTarget.h"

#include <QComboBox>
#include <QPointer>
#include <QDialog>
#include <QPushButton>

#include "Commands/AddDrawingElementCommand.h"
#include "Commands/BatchCommand.h"
#include "Interface/Common/SectionTargets.h"
#include "Interface/Common/JobRunner.h"
#include "Interface/Sections/SectionsDrawingDialog.h"
#include "InterfaceCore/Sections/SectionsDrawingOutput.h"
#include "Output/MeshSection.h"
#include "VeskBramor/StereoMesh.h"
#include "VeskBramor/StereoTexturedMesh.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/ToEnginePath.h"
#include "Workspace/UserPrompts.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceObject.h"
#include "Workspace/WorkspaceStereoMesh.h"
#include "Workspace/WorkspaceStereoPointCloud.h"
#include "Workspace/WorkspaceStereoTexturedMesh.h"
#include "Workspace/WorkspaceView.h"
#include "Workspace/WorkspaceDocumentKinds.h"

namespace {

QString nameOf(const VeskCore::Object& object) { return QString::fromStdString(object.getName()); }

// The first match wins, so a cloud hides a mesh of the same name. An unmatched name gives a null
// object, which callers test for or which answers no to the kind checks.
WorkspaceObject findTarget(const WorkspaceDocument& document, const QString& name)
{
    for (const WorkspaceStereoPointCloudPtr& cloud : getStereoPointClouds(document, true))
        if (nameOf(*cloud) == name)
            return WorkspaceObject(cloud);
    for (const WorkspaceStereoMeshPtr& mesh : getStereoMeshes(document, true))
        if (nameOf(*mesh) == name)
            return WorkspaceObject(mesh);
    for (const WorkspaceStereoTexturedMeshPtr& mesh : document.stereoTexturedMeshes())
        if (nameOf(*mesh) == name)
            return WorkspaceObject(mesh);
    return WorkspaceObject();
}

// Copies both arrays flat, in the mesh's own storage order, for either mesh class. The copies
// replace whatever the vectors held and no longer depend on the mesh.
template <class Mesh>
void meshArrays(const Mesh& mesh, std::vector<double>& vertices, std::vector<std::uint32_t>& triangles)
{
    const auto& v = mesh.vertices();
    vertices.assign(v.data(), v.data() + v.size());
    const auto& t = mesh.triangles();
    triangles.assign(t.data(), t.data() + t.size());
}

} // namespace

void fillSectionsTargets(QComboBox& combo, const WorkspaceDocument& document)
{
    const int lastUntextured = SectionTargets::fill(combo, document, true);
    // A negative index means no untextured target was listed; the combo then keeps the current
    // entry the filling left.
    if (lastUntextured >= 0)
        combo.setCurrentIndex(lastUntextured);
}

bool isMeshSectionsTarget(const WorkspaceDocument& document, const QString& name)
{
    const WorkspaceObject target = findTarget(document, name);
    return target.isStereoMesh() || target.isStereoTexturedMesh();
}

bool exportMeshSections(const InterfaceServices& services, const QString& name,
                        const std::vector<SectionPlane>& planes, QWidget* parent)
{
    WorkspaceDocument& document = services.workspaceDocument();
    const WorkspaceObject target = findTarget(document, name);
    std::vector<double> vertices;
    std::vector<std::uint32_t> triangles;
    if (target.isStereoMesh()) {
        if (const auto mesh = target.toStereoMesh()->getStereoMesh())
            meshArrays(*mesh, vertices, triangles);
    } else if (target.isStereoTexturedMesh()) {
        if (const auto mesh = target.toStereoTexturedMesh()->getStereoTexturedMesh())
            meshArrays(*mesh, vertices, triangles);
    } else {
        // A cloud or an unknown name stops here, before the user is asked for a file.
        return false;
    }
    const QString path = services.context().prompts().chooseSaveFile(
        QObject::tr("Export the sections"), QString(),
        QObject::tr("Drawing eXchange Format (*.dxf *.DXF)") + ";;" + QObject::tr("Txt File (*.txt)"));
    // The file is chosen ahead of the cut, so cancelling the prompt costs no computation.
    if (path.isEmpty())
        return false;
    const JobRunner runner = JobRunner(services, QStringLiteral("Computing Polylines")).abortable();
    // The lambda captures by value: the job works on its own copies of the planes and arrays, not
    // on the caller's references.
    const auto computed = runner.wait(
        [planes, vertices, triangles] { return computeMeshSections(planes, vertices, triangles); });
    // This test has to come before computed.value is read, as a failed job has no result to use.
    if (runner.reportFailure(computed, QObject::tr("The sections were not computed")))
        return false;
    const SectionSlices slices = meshSectionSlices(planes, computed.value->polylines);
    // Only the path's ending decides, not the filter picked in the prompt: "cut.TXT" is written as
    // text, "cut.dxf" and plain "cut" as DXF. The document's unit goes to the DXF writer alone.
    const bool text = path.endsWith(".txt", Qt::CaseInsensitive);
    const SectionsWriteResult result =
        text ? writeSectionsText(toEnginePath(path), slices)
             : writeSectionsDxf(toEnginePath(path), slices, document.unitOfMeasurement().toStdString());
    if (!result.ok) {
        services.showWarningMessageBox(QObject::tr("The sections were not exported to %1: %2")
                                           .arg(path, QString::fromStdString(result.error)),
                                       parent);
        return false;
    }
    services.showInfoMessageBox(QObject::tr("The sections were exported to %1.").arg(path), parent);
    return true;
}

int createSectionElements(const InterfaceServices& services, const std::vector<double>& vertices,
                          const std::vector<std::uint32_t>& triangles, const std::vector<SectionPlane>& planes,
                          bool levelCurves)
{
    const JobRunner runner = JobRunner(services, QStringLiteral("Computing Polylines")).abortable();
    const auto computed = runner.wait(
        [planes, vertices, triangles] { return computeMeshSections(planes, vertices, triangles); });
    if (runner.reportFailure(computed, QObject::tr("The sections were not computed")))
        return 0;
    const MeshSections& sections = *computed.value;

    // The batch is owned here until it is pushed, so the empty case below has to delete it.
    auto* batch = new BatchCommand(QStringLiteral("Compute Sections"), false);
    // The index i pairs a cut with its plane and also goes into the element's name. With three
    // planes of which the second misses the mesh, two elements are added, named with indices 0 and
    // 2.
    for (std::size_t i = 0; i < sections.polylines.size() && i < planes.size(); ++i) {
        const auto element =
            makeSectionElement(sections.polylines[i], sectionElementName(planes[i], levelCurves, int(i)));
        if (element)
            batch->addCommand(new AddDrawingElementCommand(element));
    }
    // Counting the children, not the planes, leaves out the empty cuts; a batch without children
    // is not pushed, so no empty undo step appears.
    const int added = batch->childCount();
    if (added == 0) {
        delete batch;
        return 0;
    }
    services.workspaceDocument().pushCommand(batch);
    return added;
}

// For a cloud this returns as soon as the window is shown, so true means the drawing has begun,
// not that anything was imported. For a mesh the cut is over by the time it returns.
bool acceptSections(const InterfaceServices& services, QDialog& dialog, QPushButton* okButton, const QString& name,
                    const std::vector<SectionPlane>& planes, SectionSliceKind kind)
{
    const WorkspaceObject target = findTarget(services.workspaceDocument(), name);
    if (target.isNull())
        return false;
    if (target.isStereoPointCloud()) {
        auto* window = new SectionsDrawingDialog(services, services.window());
        // The window deletes itself on closing; no pointer to it is kept beyond the connections
        // made below.
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->setSlices(target.toStereoPointCloud().get(), planes, kind);
        if (okButton)
            okButton->setEnabled(false);
        // The dialog or its button may be destroyed while the drawing window is still open; the
        // guarded pointers then read as null and the handler skips them. A null okButton is
        // covered the same way.
        QPointer<QDialog> owner(&dialog);
        QPointer<QPushButton> ok(okButton);
        // The plain window pointer is enough here, because the handler runs only from that
        // window's own signals.
        const auto ended = [owner, ok, window] {
            if (ok)
                ok->setEnabled(true);
            if (owner && window->importDone())
                owner->close();
        };
        QObject::connect(window, &QDialog::accepted, &dialog, ended);
        // Both endings share one handler, since importDone() and not the dialog result decides
        // whether the owner closes. Without an import the owner stays open with OK enabled again,
        // ready for another try.
        QObject::connect(window, &QDialog::rejected, &dialog, ended);
        // The drawing belongs to its sections: it goes when they are
        // cancelled or closed.
        QObject::connect(&dialog, &QDialog::finished, window, &QWidget::close);
        window->show();
        return true;
    }
    std::vector<double> vertices;
    std::vector<std::uint32_t> triangles;
    // Only the two mesh kinds are left at this point, so whatever is not a plain mesh is converted
    // as a textured one.
    if (target.isStereoMesh()) {
        if (const auto mesh = target.toStereoMesh()->getStereoMesh())
            meshArrays(*mesh, vertices, triangles);
    } else if (const auto mesh = target.toStereoTexturedMesh()->getStereoTexturedMesh()) {
        meshArrays(*mesh, vertices, triangles);
    }
    createSectionElements(services, vertices, triangles, planes, kind == SectionSliceKind::LevelCurves);
    // The base form: the dialogs' own accept() runs this step.
    dialog.QDialog::accept();
    // True tells that a target was found, whether or not its cut added elements.
    return true;
}
