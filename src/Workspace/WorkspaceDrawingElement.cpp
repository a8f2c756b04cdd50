/*
 * Stores a drawing's polylines and colour, moves the polylines, and streams the element to and
 * from a project. The polylines are objects of their own: registerObjects passes them to the
 * stream, save writes only links to them, load reads those links back and link resolves them.
 * save, load and getStreamingSize describe one byte layout, so they have to change together.
 */
#include "Workspace/WorkspaceDrawingElement.h"

#include "VeskCore/ObjectSystems/Stream.h"
#include "Workspace/internal/StreamChecks.h"

VESK_DEFINE_CLASS_ID(WorkspaceDrawingElement, ".WorkspaceDrawingElement");

namespace VeskCore {
template <>
Object* makeAndLoad<WorkspaceDrawingElement>(InStream& stream)
{
    // The tag constructor leaves the name unset, since load fills the element from the stream.
    auto* element = new WorkspaceDrawingElement(WorkspaceDrawingElement::LoadingTag{});
    static_cast<Object*>(element)->load(stream);
    return element;
}
} // namespace VeskCore

WorkspaceDrawingElement::WorkspaceDrawingElement() : mColor(Qt::white) { setName("Drawing Element"); }

WorkspaceDrawingElement::WorkspaceDrawingElement(const PolylineList& polylines) : WorkspaceDrawingElement()
{
    mPolylines = polylines;
}

WorkspaceDrawingElement::WorkspaceDrawingElement(const PolylinePtr& polyline) : WorkspaceDrawingElement()
{
    mPolylines.append(polyline);
}

WorkspaceDrawingElement::WorkspaceDrawingElement(LoadingTag) : mColor(Qt::white) {}

WorkspaceDrawingElement::~WorkspaceDrawingElement() = default;

void WorkspaceDrawingElement::removePolyline(const PolylinePtr& polyline)
{
    // Compares addresses, so another polyline with the same points stays. Returning right after
    // the removal matters too, as the later entries have moved down by one.
    for (int i = 0; i < mPolylines.size(); ++i)
        if (mPolylines[i].get() == polyline.get()) {
            mPolylines.remove(i);
            return;
        }
}

void WorkspaceDrawingElement::rotate(const Eigen::Vector3d& axis, double angle)
{
    // The polylines are shared, so other holders see them turned as well, and one listed twice is
    // turned twice. Null entries are skipped, here and in the three methods below.
    for (PolylinePtr& p : mPolylines)
        if (p)
            p->rotate(axis, angle);
}

void WorkspaceDrawingElement::scale(double s)
{
    for (PolylinePtr& p : mPolylines)
        if (p)
            p->scale(s);
}

void WorkspaceDrawingElement::translate(const Eigen::Vector3d& v)
{
    for (PolylinePtr& p : mPolylines)
        if (p)
            p->translate(v);
}

void WorkspaceDrawingElement::transform(const Eigen::Matrix4d& M)
{
    for (PolylinePtr& p : mPolylines)
        if (p)
            p->transform(M);
}

std::int64_t WorkspaceDrawingElement::getStreamingSize(const std::string& version) const
{
    // The 20 bytes are the count (4) and four colour floats (16); each link takes 4 more. Three
    // polylines thus add 32 bytes to the base size.
    return Object::getStreamingSize(version) + 20 + 4 * static_cast<std::int64_t>(mPolylines.size());
}

void WorkspaceDrawingElement::save(VeskCore::OutStream& stream)
{
    const std::uint64_t start = stream.getBytesWritten();
    Object::save(stream);
    stream.write(static_cast<std::int32_t>(mPolylines.size()));
    for (const PolylinePtr& p : mPolylines)
        stream.writeLink(p);
    stream.write(static_cast<float>(mColor.redF()));
    stream.write(static_cast<float>(mColor.greenF()));
    stream.write(static_cast<float>(mColor.blueF()));
    stream.write(static_cast<float>(mColor.alphaF()));
    // The qualified call counts only this class's layout, even if a derived class overrides
    // getStreamingSize.
    stream.checkSavedSize(start, WorkspaceDrawingElement::getStreamingSize(stream.getVersion()));
}

void WorkspaceDrawingElement::load(VeskCore::InStream& stream)
{
    const std::uint64_t start = stream.getBytesRead();
    Object::load(stream);
    mPolylines.clear();
    std::int32_t n = 0;
    // The count comes from the file, so it is checked against the 4 bytes of each link before it
    // sizes the list.
    if (!stream.read(n) || !WorkspaceStream::checkCount(stream, n, 4))
        return;
    mPolylines.resize(n);
    for (PolylinePtr& p : mPolylines)
        if (!stream.readLink(p))
            return;
    float rgba[4] = {1, 1, 1, 1};
    for (float& c : rgba)
        if (!stream.read(c))
            return;
    // Reached only after all four components were read; a load that stops earlier keeps the
    // previous colour.
    mColor = QColor::fromRgbF(rgba[0], rgba[1], rgba[2], rgba[3]);
    stream.checkLoadedSize(start, getClassId(), WorkspaceDrawingElement::getStreamingSize(stream.getVersion()));
}

void WorkspaceDrawingElement::link(VeskCore::InStream& stream)
{
    Object::link(stream);
    for (PolylinePtr& p : mPolylines)
        stream.resolveLink(p);
}

bool WorkspaceDrawingElement::registerObjects(VeskCore::OutStream& stream)
{
    if (!Object::registerObjects(stream))
        return false;
    for (PolylinePtr& p : mPolylines)
        if (p)
            static_cast<VeskCore::Object*>(p.get())->registerObjects(stream);
    return true;
}
