/*
 * Declares a drawing as a persistent object that keeps its polylines by shared pointer. Callers
 * build it from none, one or a list of polylines and edit it through the accessors, while the
 * stream methods save and restore it. Moving the element moves the polylines themselves, as it has
 * no transformation of its own.
 */
#pragma once
// The workspace element of a drawing: a named, coloured list of shared
// polylines.
#include <cstdint>
#include <string>

#include <QColor>
#include <QVector>

#include "VeskCore/ObjectSystems/Object.h"
#include "VeskCore/memory/Pointer0.h"
#include "Workspace/Polyline.h"

class WorkspaceDrawingElement;
namespace VeskCore {
// Declared before anything can instantiate the general template for this class, as the language
// requires of a specialization.
template <>
Object* makeAndLoad<WorkspaceDrawingElement>(InStream& stream);
} // namespace VeskCore
using WorkspaceDrawingElementPtr = VeskCore::Pointer0<WorkspaceDrawingElement>;

class WorkspaceDrawingElement : public VeskCore::Object {
    VESK_DECLARE_PERSISTENT(WorkspaceDrawingElement)
public:
    using PolylinePtr = VeskCore::Pointer0<Drawing::Polyline>;
    using PolylineList = QVector<PolylinePtr>;
    // Carries no data; it only selects the constructor used when loading.
    struct LoadingTag {};

    // Named "Drawing Element", white.
    WorkspaceDrawingElement();
    explicit WorkspaceDrawingElement(const PolylineList& polylines);
    explicit WorkspaceDrawingElement(const PolylinePtr& polyline);
    // Empty name, for the factory.
    explicit WorkspaceDrawingElement(LoadingTag);
    ~WorkspaceDrawingElement() override;

    void load(VeskCore::InStream& stream) override;
    void link(VeskCore::InStream& stream) override;
    bool registerObjects(VeskCore::OutStream& stream) override;
    void save(VeskCore::OutStream& stream) override;
    std::int64_t getStreamingSize(const std::string& version) const override;

    // A mutable reference: writing through it changes the element directly, with no notification
    // from here.
    QColor& color() { return mColor; }
    const QColor& color() const { return mColor; }
    void setColor(const QColor& color) { mColor = color; }
    PolylineList& polylines() { return mPolylines; }
    const PolylineList& polylines() const { return mPolylines; }
    void addPolyline(const PolylinePtr& polyline) { mPolylines.append(polyline); }
    // Removes the first entry holding that polyline object.
    void removePolyline(const PolylinePtr& polyline);
    bool isEmpty() const { return mPolylines.isEmpty(); }

    void rotate(const Eigen::Vector3d& axis, double angle);
    void scale(double s);
    void translate(const Eigen::Vector3d& v);
    void transform(const Eigen::Matrix4d& M);

private:
    // Entries may be null; the moving methods and registerObjects skip those.
    PolylineList mPolylines;
    QColor mColor;
};

VESK_REGISTER_PERSISTENT(WorkspaceDrawingElement, WorkspaceDrawingElement)
