#pragma once
// The choices of the ICP wizard's pairings page, by display name: the dense
// clouds and meshes with camera visibility (structured) count as the one
// entry "All structured objects", the others (unstructured) one by one.
#include <QString>
#include <QStringList>

class WorkspaceDocument;

class ReraRoraICPPairings {
public:
    explicit ReraRoraICPPairings(const WorkspaceDocument& document) : mDocument(document) {}

    // The group's display name (translated).
    static QString allStructuredObjects();

    // A dense cloud or mesh with camera visibility is in the project.
    bool hasStructuredObjects() const;
    // The unstructured objects in the project's order.
    QStringList unstructuredObjects() const;

    // The group first when there is one, then every unstructured object.
    QStringList movingCandidates() const;
    // The same without the moving choice.
    QStringList referenceCandidates(const QString& moving) const;
    // The same without the moving and the reference choice.
    QStringList followingCandidates(const QString& moving, const QString& reference) const;

private:
    const WorkspaceDocument& mDocument;
};
