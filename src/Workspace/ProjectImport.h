#pragma once
// Opening another program's results as the document's new project; each
// empties the open project first (WorkspaceDocument::cleanup). Used on the
// GUI thread, one import per object.
#include <functional>

#include <QObject>
#include <QString>

class WorkspaceDocument;
class WorkspaceImporter;

class ProjectImport : public QObject {
    Q_OBJECT
public:
    explicit ProjectImport(WorkspaceDocument& document);
    ~ProjectImport() override;

    // An orientation run's result folder (cameras and its sparse cloud),
    // shown levelled; not marked modified.
    void fromMiravel(QString dirPath);
    // A result file whose first object is a result container, and a core
    // object file ("mqvk") whose first object is an orientation container;
    // "Import failed" when either cannot be imported.
    void fromQVK(QString path);
    void fromMirvoQVK(QString path);
    // A PSZ project archive, unpacked into the temporary folder; "Import
    // failed" when it holds no cameras or sparse cloud.
    void fromPSZ(QString path);

private slots:
    // The progress dialog's abort during a container import: stops it
    // between cameras.
    void abort();

private:
    // read runs on the pool and fills the importer (its container), then
    // the photographs are checked and the elements added. quiet: no message
    // when the elements cannot be imported.
    void importContainer(const std::function<bool(WorkspaceImporter&)>& read, bool quiet);

    WorkspaceDocument& mDocument;
    WorkspaceImporter* mImporter = nullptr; // the running import's
};
