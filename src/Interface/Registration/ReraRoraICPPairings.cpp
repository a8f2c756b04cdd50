/*
 * Builds the name lists from which the pairings are chosen, reading the document afresh on each
 * call and keeping no list of its own. The moving and reference lists are both cases of
 * followingCandidates, which leaves out the names already taken, so the group-first order is
 * decided in one place.
 */
#include "Interface/Registration/ReraRoraICPPairings.h"

#include "InterfaceCore/Registration/IcpPointSets.h"

#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceObject.h"
#include "Workspace/WorkspaceDocumentKinds.h"

QString ReraRoraICPPairings::allStructuredObjects() { return IcpPointSets::allStructuredObjects(); }

bool ReraRoraICPPairings::hasStructuredObjects() const
{
    // The document's list holds dense clouds and meshes only with visibility.
    for (const WorkspaceObject& object : mDocument.getAllWorkspaceObjects())
        if (object.isStereoPointCloud() || object.isStereoMesh())
            return true;
    return false;
}

QStringList ReraRoraICPPairings::unstructuredObjects() const
{
    QStringList names;
    for (const WorkspaceObject& object : getUnstructuredWorkspaceObjects(mDocument))
        names.append(object.displayName());
    return names;
}

QStringList ReraRoraICPPairings::movingCandidates() const { return followingCandidates(QString(), QString()); }

QStringList ReraRoraICPPairings::referenceCandidates(const QString& moving) const
{
    return followingCandidates(moving, QString());
}

// With a dense cloud and unstructured A and B, moving A and reference B leave just the group,
// while moving the group and reference A leave B.
QStringList ReraRoraICPPairings::followingCandidates(const QString& moving, const QString& reference) const
{
    QStringList names;
    const QString group = allStructuredObjects();
    if (hasStructuredObjects() && moving != group && reference != group)
        names.append(group);
    // Matching is by display name, so objects that share a name are left out together.
    for (const QString& name : unstructuredObjects())
        if (name != moving && name != reference)
            names.append(name);
    return names;
}
