/*
 * Keeps the element lists of a project and carries adds, removals, renames and world
 * transformations through to the set of used names, the modified flag and the Qt signals. The
 * public element methods check the untyped handle, let WorkspaceDocumentSteps::withList pick the
 * list for its type, and run a typed step whose order of name, flag and signal comes from Kind<T>.
 * The modified flag joins two sources: changes made outside the undo history and the clean state
 * of the undo stack. Closing runs through the same removeElement path while the event loop turns,
 * so lists are copied before they are walked and a closing document refuses queued commands.
 */
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/UpAxis.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <optional>
#include <type_traits>

#include <Eigen/Geometry>
#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>

#include "DozuViD/Point.h"
#include "VeskBramor/StereoTexturedMesh.h"
#include "VeskCore/Assert.h"
#include "VeskCore/Logger.h"
#include "VeskCore/ProgressBar.h"
#include "VeskCore/Settings/Settings.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/WorkspaceBoxFit.h"
#include "Workspace/WorkspaceDocumentKinds.h"
#include "Workspace/DocumentCommand.h"
#include "Workspace/WorkspaceView.h"
#include "Workspace/UndoCommand.h"
#include "Workspace/UndoStack.h"

namespace {

// Compares addresses, not contents, and takes out the first match only. The return right after the
// removal matters, since the indices behind i have shifted by then. An element that is not in the
// list leaves it untouched.
template <class T>
void removeByIdentity(QVector<VeskCore::Pointer0<T>>& list, const T* element)
{
    for (int i = 0; i < list.size(); ++i) {
        if (list[i].get() == element) {
            list.remove(i);
            return;
        }
    }
}

// Tells removeElement and renameElement whether a handle belongs to this document, by address, so
// an equal but separate element does not pass.
template <class T>
bool holds(const QVector<VeskCore::Pointer0<T>>& list, const T* element)
{
    for (const VeskCore::Pointer0<T>& e : list)
        if (e.get() == element)
            return true;
    return false;
}

void releaseName(std::set<std::string>& names, const std::string& name) { names.erase(name); }

// Does nothing when no application object exists, so a document can also be built and closed
// without a Qt application.
void processEvents()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

// The rotation of the Euler angles (degrees, R = Rx Ry Rz) as a unit axis
// and an angle in radians.
void axisAngle(const std::vector<double>& degrees, Eigen::Vector3d& axis, double& angle)
{
    // Example: degrees (90, 0, 0) give x = w = 0.7071, so n2 = 0.5, the angle is 2 * atan2(0.7071,
    // 0.7071) = pi / 2 and the axis is X.
    const double k = M_PI / 180.0;
    // Read from the right: a vector is turned about Z first, then about Y, then about X. Swapping
    // factors gives another rotation as soon as two angles are non-zero.
    const Eigen::Quaterniond q = Eigen::AngleAxisd(degrees[0] * k, Eigen::Vector3d::UnitX()) *
                                 Eigen::AngleAxisd(degrees[1] * k, Eigen::Vector3d::UnitY()) *
                                 Eigen::AngleAxisd(degrees[2] * k, Eigen::Vector3d::UnitZ());
    const Eigen::Quaterniond u(q.normalized().toRotationMatrix());
    const double n2 = u.x() * u.x() + u.y() * u.y() + u.z() * u.z();
    // n2 is the squared sine of the half angle, so this catches half angles under about 1e-12 rad,
    // where the division below would blow up rounding noise. With angle 0 any unit axis gives the
    // same result, and X keeps the axis usable for AngleAxisd.
    if (n2 < 1e-24) {
        axis = Eigen::Vector3d::UnitX();
        angle = 0.0;
        return;
    }
    // atan2 keeps small angles to full precision, where acos of a w near 1
    // loses them (a turn of 7e-4 rad off by 1e-12: 4 micrometres at a
    // northing of 3.7e6).
    angle = 2.0 * std::atan2(std::sqrt(n2), u.w());
    // The root of n2 is the length of the vector part, so the axis comes out with unit length.
    axis = Eigen::Vector3d(u.x(), u.y(), u.z()) / std::sqrt(n2);
}

} // namespace

// Keeps only the address of the context. It has to outlive the document, because the destructor
// still runs cleanup, which uses the context's progress bar, settings and viewport.
WorkspaceDocument::WorkspaceDocument(ApplicationContext& context)
    : QObject(nullptr), mUndoStack(new UndoStack), mContext(&context)
{
    resetRenderingReferenceSystem(*this);    watchHistory();
}

// Creates and owns its context. mContext is read from mOwnContext, and members are initialised in
// the order of their declaration, so the header has to declare mOwnContext first.
WorkspaceDocument::WorkspaceDocument()
    : QObject(nullptr), mUndoStack(new UndoStack), mOwnContext(std::make_unique<ApplicationContext>()),
      mContext(mOwnContext.get())
{
    resetRenderingReferenceSystem(*this);    watchHistory();
}

WorkspaceDocument::~WorkspaceDocument()
{
    // Cleanup runs the event loop: a command pushed for later is deleted,
    // not pushed on the closing document.
    mClosing = true;
    // Needs a live context and undo stack, and still emits the removal signals to connected
    // listeners.
    cleanup();
    // The commands hold element references; release them while the lists
    // still exist.
    mUndoStack->clear();
    // The stack is a plain owned pointer. It goes last because cleanup and the clear above still
    // use it.
    delete mUndoStack;
}

void WorkspaceDocument::setChanged(bool value)
{
    // A change made while the stack applies a command is covered by the stack's clean state and
    // can be undone. A change at any other time is not, so it is remembered apart and keeps the
    // project modified until the flag is reset.
    if (value && !mUndoStack->isApplying())
        mChangedOutsideHistory = true;
    mModified = value;
    if (!value) {
        mChangedOutsideHistory = false;
        // Both fields are already false here, so if setClean notifies the observer from
        // watchHistory, that finds no difference and sends no second signal.
        mUndoStack->setClean();
    }
    // Goes out on each unblocked call, also when the flag already had this value. The observer in
    // watchHistory emits only when the value flips.
    if (!mChangedSignalBlocked)
        emit changed(value);
}

void WorkspaceDocument::watchHistory()
{
    // An undo back to the clean state leaves the project unchanged.
    mUndoStack->addObserver([this] {
        // Example: pushing a command on an unchanged project makes isClean false and the project
        // modified; undoing it makes isClean true and the project unchanged again. If something
        // was also changed outside the history, the undo leaves it modified.
        const bool changedNow = mChangedOutsideHistory || !mUndoStack->isClean();
        if (changedNow == mModified)
            return;
        // Written directly, not through setChanged, which would count the history's own step as an
        // outside change or reset the clean state.
        mModified = changedNow;
        if (!mChangedSignalBlocked)
            emit changed(changedNow);
    });
}

void WorkspaceDocument::nameRestoredProject(const QString& filePath)
{
    _setFilePath(filePath);
    // The restored project keeps its path but counts as modified. Outside a command this also sets
    // mChangedOutsideHistory, so undoing later steps does not make it look unchanged.
    setChanged(true);
}

void WorkspaceDocument::setUnitOfMeasurement(const QString& text)
{
    // Does not compare with the old unit: each call marks the project modified and emits, even for
    // the same text. cleanupForNewProject has to reset the flag afterwards for this reason.
    mUnit = text;
    setChanged(true);
    emit unitOfMeasurementChanged(text);
}

void WorkspaceDocument::setProjectionMethod(const QString& text)
{
    mProjection = text;
    setChanged(true);
    emit projectionMethodChanged(text);
}

// A relative path is resolved against the current directory at the time of the call, so a later
// change of directory does not move the project.
void WorkspaceDocument::_setFilePath(const QString& path) { mFilePath = QFileInfo(path).absoluteFilePath(); }

void WorkspaceDocument::pushCommand(UndoCommand* command)
{
    VESK_CHECK(command, , "WorkspaceDocument: no command to push.");
    // Commands that work on a document are bound before the push, so one that runs as soon as it
    // is pushed already knows its document. Other commands go to the stack as they are.
    if (auto* bound = dynamic_cast<DocumentCommand*>(command))
        bound->attach(*this);
    mUndoStack->push(command);
}

void WorkspaceDocument::pushCommandLater(UndoCommand* command)
{
    VESK_CHECK(command, , "WorkspaceDocument: no command to push.");
    // A queued call runs from the event loop, after the current push, undo
    // or redo has returned; the application object outlives the document,
    // so an unpushed command is deleted there.
    const QPointer<WorkspaceDocument> document(this);
    QObject* context = QCoreApplication::instance() ? static_cast<QObject*>(QCoreApplication::instance()) : this;
    QMetaObject::invokeMethod(
        context,
        [document, command] {
            // The two tests cover different moments. mClosing is set while the destructor runs the
            // event loop and the QPointer is still valid; the null QPointer covers a call that
            // runs after the document is gone.
            if (document && !document->mClosing)
                document->pushCommand(command);
            else
                delete command;
        },
        Qt::QueuedConnection);
}

std::string WorkspaceDocument::makeUniqueName(const std::string& name) const
{
    // Example: with "Pump" and "Pump (2)" in use, "Pump" becomes "Pump (3)". The number is
    // appended to the name passed in, not to the last candidate, so suffixes do not pile up within
    // a call. The result is not reserved; the caller has to insert it into mUsedNames.
    std::string candidate = name;
    for (int n = 2; isNameUsed(candidate); ++n)
        candidate = name + " (" + std::to_string(n) + ")";
    return candidate;
}

// ---- adds, removes, renames and changes

namespace {

// The engine object an element shows under its own name; none for the kinds
// without one.
VeskCore::Object* engineOf(const WorkspaceCamera& e) { return e.getCamera().get(); }
VeskCore::Object* engineOf(const WorkspacePointCloud& e) { return e.getPointCloud().get(); }
VeskCore::Object* engineOf(const WorkspaceStereoPointCloud& e) { return e.getStereoPointCloud().get(); }
VeskCore::Object* engineOf(const WorkspaceStereoMesh& e) { return e.getStereoMesh().get(); }
VeskCore::Object* engineOf(const WorkspaceStereoTexturedMesh& e) { return e.getStereoTexturedMesh().get(); }
// The kinds without an engine object return null, which lets the templates below compile for them
// and skip the engine's name.
VeskCore::Object* engineOf(const WorkspaceControlPoint&) { return nullptr; }
VeskCore::Object* engineOf(const WorkspaceDistance&) { return nullptr; }
VeskCore::Object* engineOf(const WorkspaceDrawingElement&) { return nullptr; }

// The dense engines compute with the application's settings.
template <class T>
void useSettings(const T&, const VeskCore::Settings*)
{
}
// Overload resolution prefers this plain function to the empty template above, so addTyped can
// call useSettings for any element type. An element without an engine cloud is passed over.
void useSettings(const WorkspaceStereoPointCloud& e, const VeskCore::Settings* settings)
{
    if (e.getStereoPointCloud())
        e.getStereoPointCloud()->setSettings(settings);
}
void useSettings(const WorkspaceStereoMesh& e, const VeskCore::Settings* settings)
{
    if (e.getStereoMesh())
        e.getStereoMesh()->setSettings(settings);
}

// Where a kind's steps differ: the order its signal and the modified flag
// are known by, whether it takes part in naming, and whether its name is
// released after the removal is announced.
enum class AddOrder { ModifiedThenSignal, SignalThenModified, NameAfterSignal };

// The usual order: the name is recorded before the element enters its list, the flag is set before
// elementAdded, and on removal the names are free again before elementRemoved.
template <class T>
struct Kind {
    static constexpr bool naming = true, lateRemoval = false;
    static constexpr AddOrder add = AddOrder::ModifiedThenSignal;
};

// Listeners of elementAdded run before setChanged here, so they still see the modified flag as it
// was before the cloud came in.
template <>
struct Kind<WorkspacePointCloud> {
    static constexpr bool naming = true, lateRemoval = false;
    static constexpr AddOrder add = AddOrder::SignalThenModified;
};

// Control points announce themselves after the modified flag and record
// their name last.
template <>
struct Kind<WorkspaceControlPoint> {
    static constexpr bool naming = true, lateRemoval = true;
    static constexpr AddOrder add = AddOrder::NameAfterSignal;
};

// Distances take no part in naming.
template <>
struct Kind<WorkspaceDistance> {
    // The late removal path returns before the common release of names, so a distance that shares
    // its name with another element does not free that name when it goes.
    static constexpr bool naming = false, lateRemoval = true;
    static constexpr AddOrder add = AddOrder::ModifiedThenSignal;
};

// The range test relies on the element kinds lying between Camera and DrawingElement in the enum.
// A new kind inside that range also needs a case in withList, which otherwise does nothing for it
// without a word.
bool isElementKind(const WorkspaceObject& element)
{
    return !element.isNull() && !element.isMeta() && element.getType() >= WorkspaceObject::Camera &&
           element.getType() <= WorkspaceObject::DrawingElement && element.getObject();
}

} // namespace

// The typed half of the element methods. The public methods know only a WorkspaceObject handle;
// these steps receive the matching list and pointer type and work on the document passed in.
struct WorkspaceDocumentSteps {
    using D = WorkspaceDocument;

    template <class F>
    static void withList(D& d, const WorkspaceObject& element, F&& f);
    template <class T>
    static void addTyped(D& d, QVector<VeskCore::Pointer0<T>>& list, const VeskCore::Pointer0<T>& element,
                         const WorkspaceObject& handle, int index);
    template <class T>
    static void removeTyped(D& d, QVector<VeskCore::Pointer0<T>>& list, const VeskCore::Pointer0<T>& element,
                            const WorkspaceObject& handle);
    template <class T>
    static void renameTyped(D& d, const VeskCore::Pointer0<T>& element, const WorkspaceObject& handle,
                            const QString& name);
    // Every element in the order of the lookups (cameras oriented only),
    // only those named name when it is given; the dense clouds and meshes
    // all, or only those with visibility.
    static QVector<WorkspaceObject> objectsInOrder(const D& d, const QString* name, bool allDense);
    static void applyWorld(D& d, const std::vector<double>& translation, const std::vector<double>& rotation,
                           double scale, bool inverse, bool withVisibilityOnly);
};

// Calls f with the list and the typed pointer for the handle's type. f has to accept all eight
// pairs, which is why the callers pass generic lambdas. Other types fall through to the default
// and f is not called.
template <class F>
void WorkspaceDocumentSteps::withList(D& d, const WorkspaceObject& element, F&& f)
{
    WorkspaceDocument::Elements& e = d.mElements;
    switch (element.getType()) {
    case WorkspaceObject::Camera:
        return f(e.cameras, element.toCamera());
    case WorkspaceObject::PointCloud:
        return f(e.pointClouds, element.toPointCloud());
    case WorkspaceObject::StereoPointCloud:
        return f(e.stereoPointClouds, element.toStereoPointCloud());
    case WorkspaceObject::StereoMesh:
        return f(e.stereoMeshes, element.toStereoMesh());
    case WorkspaceObject::StereoTexturedMesh:
        return f(e.stereoTexturedMeshes, element.toStereoTexturedMesh());
    case WorkspaceObject::ControlPoint:
        return f(e.controlPoints, element.toControlPoint());
    case WorkspaceObject::Distance:
        return f(e.distances, element.toDistance());
    case WorkspaceObject::DrawingElement:
        return f(e.drawingElements, element.toDrawingElement());
    default:
        return;
    }
}

template <class T>
void WorkspaceDocumentSteps::addTyped(D& d, QVector<VeskCore::Pointer0<T>>& list,
                                      const VeskCore::Pointer0<T>& element, const WorkspaceObject& handle,
                                      int index)
{
    using K = Kind<T>;
    // A plain if, not if constexpr, so this branch is compiled for distances too and needs their
    // engineOf overload.
    if (K::naming) {
        // The element itself is renamed when its name is taken, and the engine object follows, so
        // both show the same name.
        element->setName(d.makeUniqueName(element->getName()));
        if (VeskCore::Object* engine = engineOf(*element))
            engine->setName(element->getName());
        if (K::add != AddOrder::NameAfterSignal)
            d.mUsedNames.insert(element->getName());
    }
    useSettings(*element, d.mContext->settings());
    // addElement passes -1 to append. With three elements in the list, index 1 inserts before the
    // second, while 3 or more appends as well, so an index kept from a longer list stays valid.
    if (index >= 0 && index < list.size())
        list.insert(index, element);
    else
        list.append(element);
    // The first sparse cloud sets the workspace box, before the view hears
    // of the cloud.
    if constexpr (std::is_same_v<T, WorkspacePointCloud>)
        if (list.size() == 1)
            fitWorkspaceBox(d, element);
    if (K::add == AddOrder::SignalThenModified)
        emit d.elementAdded(handle);
    d.setChanged(true);
    if (K::add != AddOrder::SignalThenModified)
        emit d.elementAdded(handle);
    // While elementAdded runs for a control point, its name is not yet in mUsedNames; it is
    // recorded only once the listeners have returned.
    if (K::naming && K::add == AddOrder::NameAfterSignal)
        d.mUsedNames.insert(element->getName());
}

template <class T>
void WorkspaceDocumentSteps::removeTyped(D& d, QVector<VeskCore::Pointer0<T>>& list,
                                         const VeskCore::Pointer0<T>& element, const WorkspaceObject& handle)
{
    using K = Kind<T>;
    // Own copies of pointer and handle keep the element alive when the list drops its reference
    // and when a listener lets go of the caller's. Later lines still read from it.
    const VeskCore::Pointer0<T> keep = element;
    const WorkspaceObject held = handle;
    // Taken before the first signal, so the name released below is the one held at the start of
    // the call, even if a listener renames the element.
    const std::string name = keep->getName();
    // Listeners still find the element in its list at this point; on elementRemoved it is gone.
    emit d.elementAboutToBeRemoved(held);
    removeByIdentity(list, keep.get());
    // Without a sparse cloud the box is the unit box again.
    if constexpr (std::is_same_v<T, WorkspacePointCloud>)
        if (list.isEmpty())
            d.setWorkspaceBox(WorkspaceBox());
    if (K::lateRemoval) {
        d.setChanged(true);
        emit d.elementRemoved(held);
        if (K::naming)
            releaseName(d.mUsedNames, name);
        return;
    }
    releaseName(d.mUsedNames, name);
    // The engine object may carry another name than its element, so both are released. Erasing a
    // name the set does not hold has no effect.
    if (VeskCore::Object* engine = engineOf(*keep))
        releaseName(d.mUsedNames, engine->getName());
    d.setChanged(true);
    emit d.elementRemoved(held);
}

template <class T>
void WorkspaceDocumentSteps::renameTyped(D& d, const VeskCore::Pointer0<T>& element, const WorkspaceObject& handle,
                                         const QString& name)
{
    using K = Kind<T>;
    // Read before the change, because elementRenamed hands listeners the old name beside the
    // handle.
    const QString old = QString::fromStdString(element->getName());
    // Distances take the name as given, so two of them may share one.
    if (!K::naming) {
        element->setName(name.toStdString());
    } else {
        VeskCore::Object* engine = engineOf(*element);
        // The element's own names have to go before the search for a free one. Otherwise renaming
        // "Pump" to "Pump" would find the name in use and yield "Pump (2)".
        releaseName(d.mUsedNames, element->getName());
        if (engine)
            releaseName(d.mUsedNames, engine->getName());
        const std::string n = d.makeUniqueName(name.toStdString());
        element->setName(n);
        if (engine)
            engine->setName(n);
        d.mUsedNames.insert(n);
    }
    d.setChanged(true);
    emit d.elementRenamed(handle, old);
}

void WorkspaceDocument::addElement(const WorkspaceObject& element) { insertElement(element, -1); }

void WorkspaceDocument::insertElement(const WorkspaceObject& element, int index)
{
    VESK_CHECK(isElementKind(element), , "WorkspaceDocument: cannot add a %s handle without an element.",
               element.typeName().toUtf8().constData());
    // The generic lambda is compiled once per list type, which turns the untyped handle into a
    // call of addTyped with the right T.
    WorkspaceDocumentSteps::withList(*this, element, [&](auto& list, const auto& typed) {
        WorkspaceDocumentSteps::addTyped(*this, list, typed, element, index);
    });
}

void WorkspaceDocument::removeElement(const WorkspaceObject& element)
{
    VESK_CHECK(isElementKind(element), , "WorkspaceDocument: cannot remove a %s handle without an element.",
               element.typeName().toUtf8().constData());
    bool held = false;
    // A first pass only looks the element up, so a handle that was already removed or belongs to
    // another document is caught before any signal goes out or any name is released.
    WorkspaceDocumentSteps::withList(*this, element,
                                     [&](auto& list, const auto& typed) { held = holds(list, typed.get()); });
    VESK_CHECK(held, , "WorkspaceDocument: cannot remove %s \"%s\", it is not in the project.",
               element.typeName().toUtf8().constData(), element.displayName().toUtf8().constData());
    WorkspaceDocumentSteps::withList(*this, element, [&](auto& list, const auto& typed) {
        WorkspaceDocumentSteps::removeTyped(*this, list, typed, element);
    });
}

void WorkspaceDocument::renameElement(const WorkspaceObject& element, const QString& name)
{
    VESK_CHECK(isElementKind(element), , "WorkspaceDocument: cannot rename a %s handle without an element.",
               element.typeName().toUtf8().constData());
    bool held = false;
    // Looked up first for the same reason as in removeElement: renaming an element of another
    // document would release and reserve names in this one.
    WorkspaceDocumentSteps::withList(*this, element,
                                     [&](auto& list, const auto& typed) { held = holds(list, typed.get()); });
    VESK_CHECK(held, , "WorkspaceDocument: cannot rename %s \"%s\", it is not in the project.",
               element.typeName().toUtf8().constData(), element.displayName().toUtf8().constData());
    WorkspaceDocumentSteps::withList(*this, element, [&](auto&, const auto& typed) {
        WorkspaceDocumentSteps::renameTyped(*this, typed, element, name);
    });
}

void WorkspaceDocument::changeElement(const WorkspaceObject& element, ElementChange what)
{
    VESK_CHECK(isElementKind(element), , "WorkspaceDocument: cannot change a %s handle without an element.",
               element.typeName().toUtf8().constData());
    // The caller has already altered the element; this only marks the project modified and
    // announces what kind of change it was.
    setChanged(true);
    emit elementChanged(element, what);
}

void rotateCamera(WorkspaceDocument& document, const WorkspaceCameraPtr& camera, float delta)
{
    VESK_CHECK(camera, , "WorkspaceDocument: cannot rotate a null camera.");
    // The camera is turned before the announcement, so listeners read the new orientation.
    camera->rotate(delta);
    document.changeElement(WorkspaceObject(camera), WorkspaceDocument::ElementChange::Rotated);
}

// ---- queries

bool WorkspaceDocument::arePhotosAvailable() const { return mPhotosAvailable && getCameras(false).size() > 0; }

bool isEmpty(const WorkspaceDocument& document)
{
    // Only oriented cameras count, so a project with nothing but unoriented photographs is empty
    // by this test. cleanup uses the answer to decide whether to show progress.
    return document.getCameras(false).size() == 0 && document.pointClouds().isEmpty() &&
           document.stereoPointClouds().isEmpty() && document.stereoTexturedMeshes().isEmpty();
}

QVector<WorkspaceStereoPointCloudPtr> getStereoPointClouds(const WorkspaceDocument& document, bool all)
{
    // With all set, elements without an engine cloud are returned too; the filtered list below
    // holds only those whose cloud exists and has visibility.
    if (all)
        return document.stereoPointClouds();
    QVector<WorkspaceStereoPointCloudPtr> seen;
    for (const WorkspaceStereoPointCloudPtr& cloud : document.stereoPointClouds())
        if (cloud->getStereoPointCloud() && cloud->getStereoPointCloud()->hasVisibility())
            seen.append(cloud);
    return seen;
}

QVector<WorkspaceStereoMeshPtr> getStereoMeshes(const WorkspaceDocument& document, bool all)
{
    if (all)
        return document.stereoMeshes();
    QVector<WorkspaceStereoMeshPtr> seen;
    for (const WorkspaceStereoMeshPtr& mesh : document.stereoMeshes())
        if (mesh->getStereoMesh() && mesh->getStereoMesh()->hasVisibility())
            seen.append(mesh);
    return seen;
}

QVector<WorkspaceObject> getUnstructuredWorkspaceObjects(const WorkspaceDocument& document)
{
    // The exact complement of the filtered getters above: a dense cloud or mesh without an engine
    // object, or without visibility, lands here, so each one is in exactly one of the two groups.
    QVector<WorkspaceObject> models;
    for (const WorkspaceStereoPointCloudPtr& cloud : document.stereoPointClouds())
        if (!cloud->getStereoPointCloud() || !cloud->getStereoPointCloud()->hasVisibility())
            models.append(WorkspaceObject(cloud));
    for (const WorkspaceStereoMeshPtr& mesh : document.stereoMeshes())
        if (!mesh->getStereoMesh() || !mesh->getStereoMesh()->hasVisibility())
            models.append(WorkspaceObject(mesh));
    return models;
}

QVector<WorkspaceCameraPtr> WorkspaceDocument::getCameras(bool all) const
{
    if (all)
        return mElements.cameras;
    QVector<WorkspaceCameraPtr> oriented;
    // A camera element without an engine camera counts as not oriented.
    for (const WorkspaceCameraPtr& camera : mElements.cameras)
        if (camera->getCamera() && camera->getCamera()->isOriented())
            oriented.append(camera);
    return oriented;
}

namespace {

template <class T>
void appendObjects(QVector<WorkspaceObject>& out, const QVector<VeskCore::Pointer0<T>>& list, const QString* name)
{
    // A null name means no filter. Otherwise the comparison is exact, including upper and lower
    // case.
    for (const VeskCore::Pointer0<T>& e : list)
        if (!name || QString::fromStdString(e->getName()) == *name)
            out.append(WorkspaceObject(e));
}

} // namespace

// The order is part of the result, since findObjectByName takes the first match. Distances may
// repeat a name in use: with a camera and a distance both called "A", the search returns the
// camera.
QVector<WorkspaceObject> WorkspaceDocumentSteps::objectsInOrder(const D& d, const QString* name, bool allDense)
{
    const WorkspaceDocument::Elements& e = d.mElements;
    QVector<WorkspaceObject> out;
    appendObjects(out, d.getCameras(false), name);
    appendObjects(out, e.pointClouds, name);
    appendObjects(out, allDense ? e.stereoPointClouds : getStereoPointClouds(d, false), name);
    appendObjects(out, allDense ? e.stereoMeshes : getStereoMeshes(d, false), name);
    appendObjects(out, e.drawingElements, name);
    appendObjects(out, e.stereoTexturedMeshes, name);
    appendObjects(out, e.controlPoints, name);
    appendObjects(out, e.distances, name);
    return out;
}

WorkspaceObject findObjectByName(const WorkspaceDocument& document, const QString& name)
{
    // Searches all dense clouds and meshes, also those without visibility, which
    // getAllWorkspaceObjects leaves out. An unoriented camera is not found in either case.
    const QVector<WorkspaceObject> found = WorkspaceDocumentSteps::objectsInOrder(document, &name, true);
    return found.isEmpty() ? WorkspaceObject() : found.front();
}

QVector<WorkspaceObject> WorkspaceDocument::getAllWorkspaceObjects() const
{
    return WorkspaceDocumentSteps::objectsInOrder(*this, nullptr, false);
}

namespace {

// The tight box of the columns of the blocks side by side, as
// AABB::compute gives it for their concatenation, without making one.
VeskCore::AABB boxOfBlocks(std::initializer_list<Eigen::Ref<const Eigen::MatrixXd>> blocks)
{
    VeskCore::AABB box;
    Eigen::Index columns = 0;
    // Blocks that do not have three rows, such as an empty 0 x 0 matrix, add no columns here and
    // are skipped below as well.
    for (const auto& block : blocks)
        columns += block.rows() == 3 ? block.cols() : 0;
    if (columns <= 2) {
        // Too few to bound: compute reports it as for any such input.
        Eigen::MatrixXd joined(3, columns);
        Eigen::Index at = 0;
        for (const auto& block : blocks)
            if (block.rows() == 3) {
                joined.middleCols(at, block.cols()) = block;
                at += block.cols();
            }
        box.compute(joined);
        return box;
    }
    // Starts inside out, so the first block with points replaces both corners. More than two
    // columns are left at this point, so at least one such block exists. lowest() is needed for
    // the maximum, because min() of a double is the smallest positive value and would be wrong for
    // negative coordinates.
    box.min = Eigen::Vector3d::Constant(std::numeric_limits<double>::max());
    box.max = Eigen::Vector3d::Constant(std::numeric_limits<double>::lowest());
    for (const auto& block : blocks)
        if (block.rows() == 3 && block.cols() > 0) {
            // Works per coordinate: blocks with minima (1, 5, 2) and (3, 4, 2) give (1, 4, 2).
            box.min = box.min.cwiseMin(block.rowwise().minCoeff());
            box.max = box.max.cwiseMax(block.rowwise().maxCoeff());
        }
    return box;
}

// The box around the boxes of every element that has one; boxOf(element,
// box) fills box and says whether the element had positions.
template <class List, class BoxOf>
VeskCore::AABB boxOfAll(const List& elements, BoxOf boxOf)
{
    VeskCore::AABB box;
    bool first = true;
    for (const auto& element : elements) {
        VeskCore::AABB part;
        if (!boxOf(element, part))
            continue;
        // The first part replaces the default box instead of merging with it, so the default's own
        // corners do not enter the result. If no element has positions, the default box is
        // returned.
        if (first)
            box = part;
        else
            box.merge(part);
        first = false;
    }
    return box;
}

} // namespace

VeskCore::AABB boundingBox(const WorkspaceDocument& document)
{
    const QVector<WorkspacePointCloudPtr> sparse = document.pointClouds();
    const QVector<WorkspaceStereoPointCloudPtr> dense = document.stereoPointClouds();
    const QVector<WorkspaceStereoMeshPtr> meshes = document.stereoMeshes();
    const QVector<WorkspaceStereoTexturedMeshPtr> textured = document.stereoTexturedMeshes();
    // The kinds are tried in a fixed order and the first non-empty list decides alone: sparse
    // clouds, dense clouds, meshes, then textured meshes. Of several sparse clouds only the first
    // counts.
    if (!sparse.isEmpty()) {
        const VeskCore::Pointer0<DozuViD::PointCloud> cloud = sparse.front()->getPointCloud();
        // The box is computed into the cloud and read back, so this query alters the shared cloud
        // although the document is const.
        cloud->computeBoundingBox(Eigen::MatrixXd::Identity(3, 3), 1, 0.05f);
        return cloud->getBoundingBox();
    }
    if (!dense.isEmpty())
        return boxOfAll(dense, [](const WorkspaceStereoPointCloudPtr& element, VeskCore::AABB& box) {
            const auto cloud = element->getStereoPointCloud();
            if (cloud)
                box = boxOfBlocks({cloud->positions(), cloud->densificationPositions().extremes()});
            return static_cast<bool>(cloud);
        });
    if (!meshes.isEmpty())
        return boxOfAll(meshes, [](const WorkspaceStereoMeshPtr& element, VeskCore::AABB& box) {
            const auto mesh = element->getStereoMesh();
            if (mesh)
                box = boxOfBlocks({mesh->vertices()});
            return static_cast<bool>(mesh);
        });
    if (!textured.isEmpty())
        return boxOfAll(textured, [](const WorkspaceStereoTexturedMeshPtr& element, VeskCore::AABB& box) {
            const auto mesh = element->getStereoTexturedMesh();
            if (mesh)
                box = boxOfBlocks({mesh->mVertices});
            return static_cast<bool>(mesh);
        });
    // Corners of size 0 mean that there is no geometry; heldGeometryBox recognises this by testing
    // for size 3.
    VeskCore::AABB empty;
    empty.min = Eigen::VectorXd();
    empty.max = Eigen::VectorXd();
    return empty;
}

std::optional<WorkspaceBox> heldGeometryBox(const WorkspaceDocument& document)
{
    // Offers a box only while the document still has the default one, so a box that was fitted or
    // set is left alone.
    if (document.workspaceBox() != WorkspaceBox())
        return std::nullopt;
    const VeskCore::AABB held = boundingBox(document);
    // The sizes are tested first, since the subtraction needs two corners of length 3. Infinite,
    // NaN and inside-out boxes are refused; a flat one with zero extent along an axis passes.
    if (held.min.size() != 3 || held.max.size() != 3 || !held.min.allFinite() || !held.max.allFinite() ||
        (held.max - held.min).minCoeff() < 0.0)
        return std::nullopt;
    WorkspaceBox box;
    // Example: corners (2, 0, 0) and (6, 2, 4) give the centre (4, 1, 2) and half extents (2, 1,
    // 2).
    box.centre = (held.min + held.max) / 2.0;
    box.halfExtents = (held.max - held.min) / 2.0;
    return box;
}

// ---- workspace box and camera key points

void WorkspaceDocument::setWorkspaceBox(const WorkspaceBox& box)
{
    // Setting the same box again sends no signal, which spares listeners and stops a slot that
    // writes the value back from looping. The modified flag is not touched here.
    if (box == mBox)
        return;
    mBox = box;
    emit workspaceBoxChanged();
}

bool fitWorkspaceBox(WorkspaceDocument& document, const WorkspacePointCloudPtr& cloud, const Eigen::Quaterniond& frame)
{
    const VeskCore::Pointer0<DozuViD::PointCloud> points = cloud ? cloud->getPointCloud() : nullptr;
    WorkspaceBox box;
    // A null cloud, a cloud without an engine object and a failed fit all end here with the
    // document's box unchanged.
    if (!points || !WorkspaceBoxFit::fitToCloud(*points, frame, box)) {
        VeskCore::logLine("Warning: the point cloud ", cloud ? cloud->getName() : std::string(),
                          " has no points to fit the box to.");
        return false;
    }
    document.setWorkspaceBox(box);
    return true;
}

void WorkspaceDocument::setCameraKeyPoints(const QVector<CameraKeyPoint>& points)
{
    // Equal points send no signal, as with the workspace box.
    if (points == mKeyPoints)
        return;
    mKeyPoints = points;
    emit cameraKeyPointsChanged();
}

// ---- rendering reference system

void resetRenderingReferenceSystem(WorkspaceDocument& document)
{
    // A quaternion in the order x, y, z, w; this one is the identity, used when Y is the up axis.
    std::vector<double> rotation = {0.0, 0.0, 0.0, 1.0};
    if (!isUpAxisY(document.context().settings())) {
        // With h = 0.7071 the quaternion (-h, 0, 0, h) is a turn of -90 degrees about X, which
        // takes the direction +Z to +Y.
        const double h = std::sqrt(2.0) / 2.0;
        rotation = {-h, 0.0, 0.0, h};
    }
    document.setRenderingReferenceSystem({0.0, 0.0, 0.0}, 1.0, rotation);
}

void cleanupForNewProject(WorkspaceDocument& document)
{
    document.cleanup();
    // cleanup leaves the unit alone, so it is cleared here. Setting it marks the project modified,
    // hence the reset of the flag right after.
    if (!document.unitOfMeasurement().isEmpty()) {
        document.setUnitOfMeasurement(QString());
        document.setChanged(false);
    }
}

void WorkspaceDocument::setRenderingReferenceSystem(const std::vector<double>& translation, double scale,
                                                    const std::vector<double>& rotation)
{
    // The vectors are stored at whatever length they come in; the two getters below cope with
    // short ones.
    mReference.translation = translation;
    mReference.scale = scale;
    mReference.rotation = rotation;
    emit renderingReferenceSystemChanged();
}

Eigen::Vector3d WorkspaceDocument::renderingReferenceTranslation() const
{
    // Entries that were not given stay 0: a stored {5, 7} reads as (5, 7, 0). Entries beyond the
    // third are ignored.
    Eigen::Vector3d t = Eigen::Vector3d::Zero();
    for (int i = 0; i < 3 && i < int(mReference.translation.size()); ++i)
        t(i) = mReference.translation[i];
    return t;
}

Eigen::Vector4d WorkspaceDocument::renderingReferenceRotation() const
{
    // Starts from the identity in the order x, y, z, w, so an empty rotation reads as no turn
    // instead of an invalid zero quaternion.
    Eigen::Vector4d q(0, 0, 0, 1);
    for (int i = 0; i < 4 && i < int(mReference.rotation.size()); ++i)
        q(i) = mReference.rotation[i];
    return q;
}

// ---- world transformation

void WorkspaceDocument::transformWorld(const std::vector<double>& translation, const std::vector<double>& rotation,
                                       double scale, bool withVisibilityOnly, bool inverse)
{
    // The last two flags change places between the two functions. Both are bool, so a mix-up would
    // compile without complaint.
    WorkspaceDocumentSteps::applyWorld(*this, translation, rotation, scale, inverse, withVisibilityOnly);
}

void WorkspaceDocumentSteps::applyWorld(D& d, const std::vector<double>& translation,
                                        const std::vector<double>& rotation, double scale, bool inverse,
                                        bool withVisibilityOnly)
{
    const WorkspaceDocument::Elements& e = d.mElements;
    // Translation and rotation are indexed directly and need at least three entries each.
    const Eigen::Vector3d t0(translation[0], translation[1], translation[2]);
    const bool translating = t0.cwiseAbs().maxCoeff() > 1e-12;
    const bool rotating =
        std::abs(rotation[0]) > 1e-12 || std::abs(rotation[1]) > 1e-12 || std::abs(rotation[2]) > 1e-12;
    // A scale of 0 means no scaling, like 1, so the geometry does not collapse into a point.
    const bool scaling = !(scale == 0.0) && !(scale == 1.0);
    Eigen::Vector3d axis;
    double angle = 0.0;
    axisAngle(rotation, axis, angle);

    // Forward: scale, rotate, translate. Back: translate by -t, rotate by
    // -angle, scale by 1/s, which undoes a negative scale as well.
    const Eigen::Vector3d t = inverse ? Eigen::Vector3d(-t0) : t0;
    const double a = inverse ? -angle : angle;
    // For an inverse with scale 0 this is infinite, but scaling is false then and f is not used.
    const double f = inverse ? 1.0 / scale : scale;
    // Runs the needed steps in the order for the direction; t, a and f already carry the matching
    // sign or reciprocal. Example with scale 2 and translation 3: 1 becomes 1 * 2 + 3 = 5, and
    // back (5 - 3) * 0.5 = 1. Scaling first on the way back would give -0.5.
    auto steps = [&](auto&& doScale, auto&& doRotate, auto&& doTranslate) {
        if (!inverse) {
            if (scaling) doScale();
            if (rotating) doRotate();
            if (translating) doTranslate();
        } else {
            if (translating) doTranslate();
            if (rotating) doRotate();
            if (scaling) doScale();
        }
    };

    // A control point measured in photographs moves with their cameras, one
    // on a structured object with it; the others (on an unstructured object
    // alone) stay, forward and back alike.
    for (const WorkspaceControlPointPtr& point : e.controlPoints) {
        if (!point->toWorkspaceObject().isValid() && point->measurementCameras().empty())
            continue;
        steps([&] { point->scale(f); }, [&] { point->rotate(axis, a); }, [&] { point->translate(t); });
    }
    for (const WorkspaceCameraPtr& element : e.cameras) {
        const VeskCore::Pointer0<DozuViD::Camera> camera = element->getCamera();
        steps([&] { camera->scale(f, f, f); }, [&] { camera->rotate(axis(0), axis(1), axis(2), a); },
              [&] { camera->translate(t(0), t(1), t(2)); });
    }
    for (const WorkspacePointCloudPtr& element : e.pointClouds) {
        const VeskCore::Pointer0<DozuViD::PointCloud> cloud = element->getPointCloud();
        steps([&] { cloud->scale(f, f, f); }, [&] { cloud->rotate(axis(0), axis(1), axis(2), a, true); },
              [&] { cloud->translate(t(0), t(1), t(2), true); });
    }
    for (const WorkspaceStereoPointCloudPtr& element : e.stereoPointClouds) {
        const VeskCore::Pointer0<VeskBramor::StereoPointCloud> cloud = element->getStereoPointCloud();
        // With withVisibilityOnly set, dense clouds without visibility keep their place while the
        // cameras and sparse clouds move.
        if (!cloud || (withVisibilityOnly && !cloud->hasVisibility()))
            continue;
        steps([&] { cloud->scale(f, f, f); }, [&] { cloud->rotate(axis(0), axis(1), axis(2), a); },
              [&] { cloud->translate(t(0), t(1), t(2)); });
    }
    for (const WorkspaceStereoMeshPtr& element : e.stereoMeshes) {
        const VeskCore::Pointer0<VeskBramor::StereoMesh> mesh = element->getStereoMesh();
        if (!mesh || (withVisibilityOnly && !mesh->hasVisibility()))
            continue;
        steps([&] { mesh->scale(f, f, f); }, [&] { mesh->rotate(axis(0), axis(1), axis(2), a); },
              [&] { mesh->translate(t(0), t(1), t(2)); });
    }
    // Textured meshes always move: their vertices, and normals by the turn.
    for (const WorkspaceStereoTexturedMeshPtr& element : e.stereoTexturedMeshes) {
        const VeskCore::Pointer0<VeskBramor::StereoTexturedMesh> mesh = element->getStereoTexturedMesh();
        // Vertices not stored as three rows, an empty matrix for example, could not be multiplied
        // by the 3 x 3 turn.
        if (!mesh || mesh->mVertices.rows() != 3)
            continue;
        const Eigen::Matrix3d turn = Eigen::AngleAxisd(a, axis).toRotationMatrix();
        steps([&] { mesh->mVertices *= f; },
              [&] {
                  // The matrix stands on both sides. Eigen evaluates such a product into a
                  // temporary first, so this must not be turned into a noalias assignment.
                  mesh->mVertices = turn * mesh->mVertices;
                  // Normals are directions: they follow the turn but neither the scale nor the
                  // translation. The turn is cast because Eigen does not mix float and double in a
                  // product.
                  if (mesh->mNormals.rows() == 3)
                      mesh->mNormals = turn.cast<float>() * mesh->mNormals;
              },
              [&] { mesh->mVertices.colwise() += t; });
    }
    for (const WorkspaceDrawingElementPtr& drawing : e.drawingElements)
        steps([&] { drawing->scale(f); }, [&] { drawing->rotate(axis, a); }, [&] { drawing->translate(t); });

    // One flag and one signal after all the loops, so listeners see the whole world in its new
    // place and not a half-moved one.
    d.setChanged(true);
    emit d.objectsTransformed();
}

// ---- closing

void WorkspaceDocument::cleanupFast()
{
    // Closes and lets go of the project stream; a second call finds none and does nothing.
    if (mProjectStream) {
        mProjectStream->close();
        mProjectStream.reset();
    }
}

void WorkspaceDocument::cleanup()
{
    // Asked before the lists are emptied, so that the start and the finish of the progress bar
    // stay paired.
    const bool wasEmpty = isEmpty(*this);
    // Each removal below calls setChanged(true). The block holds those signals back, and listeners
    // get a single changed(false) at the end.
    mChangedSignalBlocked = true;
    emit aboutToBeCleaned();
    processEvents();
    VeskCore::ProgressBar* progress = &mContext->progress();
    if (!wasEmpty) {
        progress->start("Cleaning Workspace...", false, false);
        progress->resetTicks(0, "Cleaning Workspace...");
    }
    if (VeskCore::Settings* settings = mContext->settings())
        settings->setValue("Application", "SaveImagesAsPaths", true);
    // The names go all at once; the releases in the removals below then find nothing to erase,
    // which is harmless.
    mUsedNames.clear();
    processEvents();

    // Walks a copy, since removeElement shortens the list and the events run in between may change
    // it too. The copy also keeps the elements alive until the loop ends. The other loops do the
    // same.
    for (const WorkspaceCameraPtr& camera : QVector<WorkspaceCameraPtr>(mElements.cameras)) {
        // Drops the camera's links to points; the links from points back to cameras are cleared in
        // the next loop, before their cloud is removed.
        if (camera->getCamera())
            camera->getCamera()->clearPoints();
        removeElement(WorkspaceObject(camera));
        // User input is held back and the time limited to 10 ms per camera, so clicks do not reach
        // a half-emptied document and many cameras do not stall the closing.
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
    }
    for (const WorkspacePointCloudPtr& cloud : QVector<WorkspacePointCloudPtr>(mElements.pointClouds)) {
        if (cloud->getPointCloud())
            for (DozuViD::Point* point : cloud->getPointCloud()->getPoints())
                point->getCameras().clear();
        removeElement(WorkspaceObject(cloud));
        processEvents();
    }
    for (const WorkspaceStereoPointCloudPtr& cloud : QVector<WorkspaceStereoPointCloudPtr>(mElements.stereoPointClouds)) {
        removeElement(WorkspaceObject(cloud));
        processEvents();
    }
    for (const WorkspaceStereoMeshPtr& mesh : QVector<WorkspaceStereoMeshPtr>(mElements.stereoMeshes)) {
        removeElement(WorkspaceObject(mesh));
        processEvents();
    }
    for (const WorkspaceControlPointPtr& point : QVector<WorkspaceControlPointPtr>(mElements.controlPoints))
        removeElement(WorkspaceObject(point));
    processEvents();
    for (const WorkspaceDistancePtr& distance : QVector<WorkspaceDistancePtr>(mElements.distances))
        removeElement(WorkspaceObject(distance));
    for (const WorkspaceDrawingElementPtr& drawing : QVector<WorkspaceDrawingElementPtr>(mElements.drawingElements))
        removeElement(WorkspaceObject(drawing));
    for (const WorkspaceStereoTexturedMeshPtr& mesh : QVector<WorkspaceStereoTexturedMeshPtr>(mElements.stereoTexturedMeshes)) {
        removeElement(WorkspaceObject(mesh));
        processEvents();
    }

    mProjection.clear();
    mModified = true;
    emit projectionMethodChanged(mProjection);
    cleanupFast();
    // Commands hold references to elements, so elements kept by the history are let go only here,
    // after their removal was announced.
    mUndoStack->clear();
    mFilePath.clear();
    mContext->viewport().clearScene();
    // Removing the last sparse cloud has already reset the box, and then this is silent. It
    // matters for a box set in a project without a sparse cloud.
    setWorkspaceBox(WorkspaceBox());
    setCameraKeyPoints({});
    resetRenderingReferenceSystem(*this);
    mContext->cleanTemporaryFolder();
    // The flags are cleared and the block lifted before changed(false) goes out, so a slot that
    // reads the document finds it unmodified.
    mModified = false;
    mChangedOutsideHistory = false;
    mChangedSignalBlocked = false;
    emit changed(false);
    emit cleaned();
    // Back to the initial assumption for the next project; arePhotosAvailable still answers false
    // until an oriented camera exists.
    mPhotosAvailable = true;
    if (!wasEmpty)
        progress->finish();
    // The view is reset last, when the scene, the box and the reference system have their
    // empty-project values.
    mContext->viewport().resetView();
}
