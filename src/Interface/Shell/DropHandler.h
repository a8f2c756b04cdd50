#pragma once
// The main window's drops of files: which drags it accepts (by the files'
// suffixes) and what a drop does, decided by the first file: a batch file
// opens the batch dialog, a project opens (or merges into the open one),
// photos and masks start a project or are added to the open one, model
// files are loaded or merged, and a core object file ("mqvk") is imported.
// Targets that the rest of the program provides are installed in
// targets(); a kind of file whose target is missing is not accepted.
// GUI thread only.
#include <functional>
#include <memory>

#include <QList>
#include <QStringList>

class MainWindow;
class ModelLoading;
class QUrl;

class DropHandler {
public:
    struct Targets {
        // The new-project wizard over the photos (and masks).
        std::function<void(const QStringList&)> newProject;
        // The add-photos wizard of the open project.
        std::function<void(const QStringList&)> addPhotos;
        // The merge wizard for the project file.
        std::function<void(const QString&)> mergeProject;
        // A model loader for one drop.
        std::function<std::unique_ptr<ModelLoading>()> modelLoader;
    };

    explicit DropHandler(MainWindow& window);

    Targets& targets() { return mTargets; }

    // Whether a drag of these URLs may drop here.
    bool accepts(const QList<QUrl>& urls) const;
    // Handles a drop (from the event loop, after the drag ended).
    void process(const QList<QUrl>& urls);

    // The local file of a URL; empty for anything else.
    static QString localPath(const QUrl& url);
    // The text after the last dot of the local file's name, as written.
    static QString suffixOf(const QUrl& url);

private:
    QString projectSuffix() const;
    static QStringList modelSuffixes();
    void openProject(const QString& path, bool workspaceEmpty);
    void addPhotos(const QStringList& paths, bool workspaceEmpty);
    void loadModels(const QStringList& paths, bool workspaceEmpty);

    MainWindow& mWindow;
    Targets mTargets;
};
